/*
 * CheckRun drives one check through its stages. It reads zone files when any are set up, then
 * connects to a nameserver or asks each TLD's own nameservers, queries, may confirm with
 * registries, and finishes. It relays cell and progress signals from QueryRunner, DirectQueries
 * and RegistryConfirmation. Many handlers first compare m_stage, so a signal that arrives after a
 * cancel or a later step is dropped. start and checkAgain share beginRun, which resets the per-run
 * flags and bumps m_runs so that a queued step from an earlier run can tell it is stale.
 * queriesOver keeps the self-test findings, closes the pending cells and leads on to confirmation
 * or finish.
 */
#include "run/check_run.h"

#include "app_dirs.h"
#include "engine/self_test_cache.h"
#include "registry/registry_confirmation.h"
#include "results/run_summary.h"
#include "run/registries.h"
#include "settings/system_resolver.h"
#include "zone/zone_answers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <algorithm>

namespace nomispot {

CheckRun::CheckRun(CheckSetup setup, QObject* parent)
    : QObject(parent), m_setup(std::move(setup)), m_runner(this), m_direct(this) {
    m_runner.setEndWhenAllAnswered(m_setup.endWhenAllAnswered);
    connect(&m_runner, &QueryRunner::cellChanged, this, &CheckRun::cellChanged);
    connect(&m_runner, &QueryRunner::progressChanged, this, &CheckRun::progressChanged);
    connect(&m_runner, &QueryRunner::querySent, this, &CheckRun::progressChanged);
    // The queries start only while the run still waits in Connecting. After a cancel the stage has
    // moved on and a late ready signal does nothing.
    connect(&m_runner, &QueryRunner::networkReady, this, [this] {
        if (m_stage == Stage::Connecting)
            startQueries();
    });
    // A run that cannot start, or whose nameserver turns out dead, ends at once, every candidate
    // left saying why.
    connect(&m_runner, &QueryRunner::networkFailed, this, [this](const QString& message) {
        if (m_stage != Stage::Connecting && m_stage != Stage::Querying)
            return; // cancelled meanwhile
        m_table->markPendingNotChecked(NotCheckedReason::NetworkFailed);
        setStage(Stage::Finished);
        emit failed(message);
    });
    // queriesOver runs only from Querying. cancel calls queriesOver itself and so moves the stage
    // on, so a finished signal from the stopped runner does not call it a second time.
    connect(&m_runner, &QueryRunner::finished, this, [this] {
        if (m_stage == Stage::Querying)
            queriesOver();
    });
    // A send error ends the run with its answers; told once the run has wound up.
    connect(&m_runner, &QueryRunner::sendFailed, this, [this](const QString& reason) {
        m_sendFailed = true;
        // The text is built now, from this run's nameserver, and the notice is emitted later from
        // the event loop.
        QMetaObject::invokeMethod(
            this,
            [this, text = sendFailureMessage(m_dns.nameserver, reason)] {
                emit notice(text, Notice::Error);
            },
            Qt::QueuedConnection);
    });
    connect(&m_runner, &QueryRunner::socketError, this, [this](const QString& reason) {
        emit notice(socketErrorMessage(m_dns.nameserver, reason), Notice::Error);
    });
    connect(&m_direct, &DirectQueries::cellChanged, this, &CheckRun::cellChanged);
    connect(&m_direct, &DirectQueries::progressChanged, this, &CheckRun::progressChanged);
    connect(&m_direct, &DirectQueries::finished, this, [this] {
        if (m_stage == Stage::Querying)
            queriesOver();
    });
    connect(&m_direct, &DirectQueries::networkFailed, this, [this](const QString& message) {
        if (m_stage != Stage::Querying)
            return;
        m_table->markPendingNotChecked(NotCheckedReason::NetworkFailed);
        setStage(Stage::Finished);
        emit failed(message);
    });
    // Emits progressChanged every second while confirming, so the confirmation progress and its
    // longest wait are refreshed even when no registry answers.
    m_confirmationTicker.setInterval(1000);
    connect(&m_confirmationTicker, &QTimer::timeout, this, &CheckRun::progressChanged);
    connect(&m_zoneLoader, &ZoneLoader::building, this, &CheckRun::zoneIndexing);
    connect(&m_zoneLoader, &ZoneLoader::finished, this, [this] {
        if (m_stage != Stage::ReadingZoneFiles)
            return;
        // m_zones stays loaded for later runs: start indexes the files again only while m_zones is
        // empty.
        m_zones = m_zoneLoader.take();
        // A file that cannot be used leaves its zone to the DNS.
        if (const QString message = zoneFilesMessage(*m_zones); !message.isEmpty())
            emit notice(message, m_zones->failures.isEmpty() ? Notice::Info : Notice::Error);
        // Said at an earlier check, and the file has not changed since: for a log, and the
        // summary counts it.
        if (const QString message = zoneFilesSaidBeforeMessage(*m_zones); !message.isEmpty())
            emit notice(message, Notice::Aside);
        answerFromZoneFiles();
    });
    if (m_setup.registries)
        connect(m_setup.registries, &Registries::refreshed, this,
                [this](const BootstrapRefreshOutcome& outcome) {
                    if (m_stage != Stage::RefreshingRegistryList)
                        return; // a refresh of someone else's
                    m_refreshNote = refreshSummary(outcome);
                    startConfirmation();
                });
}

CheckRun::~CheckRun() = default;

// Emits even when the stage is unchanged. connectNameserver checks first so it does not announce
// Connecting twice.
void CheckRun::setStage(Stage stage) {
    m_stage = stage;
    emit stageChanged(stage);
}

// m_progressMaximum is one above the candidates to answer; answered() never reports more than
// that. Raising m_runs makes the queued step of any earlier start see a different number.
void CheckRun::beginRun(CheckTable& table, const DnsSettings& dns, int candidates,
                        bool testAfresh) {
    m_table = &table;
    m_dns = dns;
    m_dns.nameserver = nameserverInUse(dns.nameserver);
    m_cancelled = m_sendFailed = m_confirmAsked = false;
    m_testAfresh = testAfresh;
    m_zoneAnswered = 0;
    m_progressMaximum = candidates + 1;
    ++m_runs;
}

// When zone files are set up but not loaded yet, loading comes first, and the loader's finished
// handler goes on to answerFromZoneFiles.
void CheckRun::start(CheckTable& table, const DnsSettings& dns) {
    beginRun(table, dns, table.candidateCount(), false);
    // Zone files answer for their zones' candidates before anything is asked.
    if (!m_setup.zoneFiles.isEmpty() && !m_zones) {
        indexZoneFiles();
        return;
    }
    setStage(Stage::Connecting);
    // Queued so that start returns before any answer or later stage is emitted. The run number and
    // stage check drop the step if the run was cancelled or started again in between.
    QMetaObject::invokeMethod(
        this,
        [this, run = m_runs] {
            if (run == m_runs && m_stage == Stage::Connecting)
                answerFromZoneFiles();
        },
        Qt::QueuedConnection);
}

// Reopens the NotChecked cells and does nothing when there are none. Zone files are skipped and
// the nameserver is connected straight away, with testAfresh set so that cached self-test findings
// are not applied.
int CheckRun::checkAgain(CheckTable& table, const DnsSettings& dns) {
    const int again = table.reopenNotChecked();
    if (again == 0)
        return 0;
    // The nameserver may have changed: suffixes are tested afresh.
    beginRun(table, dns, again, true);
    connectNameserver();
    return again;
}

void CheckRun::indexZoneFiles() {
    setStage(Stage::ReadingZoneFiles);
    m_zoneLoader.start(m_setup.zoneFiles, m_setup.zoneIndexDir);
}

// When every candidate was answered here, queriesOver follows directly and no nameserver is
// connected.
void CheckRun::answerFromZoneFiles() {
    if (m_zones) {
        const ZoneAnswerCount count = nomispot::answerFromZoneFiles(*m_table, m_zones->zones);
        m_zoneAnswered = count.taken + count.free;
        if (m_zoneAnswered > 0)
            emit tableChanged();
    }
    // Nothing left to ask: no nameserver is needed.
    if (m_table->contains(CheckState::Pending))
        connectNameserver();
    else
        queriesOver();
}

// The queries start once the nameserver is ready: a host name is looked up first, and the run
// can be cancelled meanwhile.
void CheckRun::connectNameserver() {
    if (m_dns.direct) {
        startDirectQueries();
        return;
    }
    if (m_stage != Stage::Connecting)
        setStage(Stage::Connecting);
    m_runner.prepareNetwork(m_dns.nameserver);
}

void CheckRun::startDirectQueries() {
    setStage(Stage::Querying);
    // Direct runs share one fixed cache key, so their self-test findings are shared across runs.
    m_selfTestKey = QStringLiteral("each TLD's own nameservers");
    // Cached findings are applied unless the suffixes are to be tested afresh or there is no cache
    // path.
    if (!m_testAfresh && !m_setup.selfTestCachePath.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SelfTestCache::load(m_setup.selfTestCachePath, now).apply(*m_table, m_selfTestKey, now);
    }
    DirectOptions options;
    options.delayMs = m_dns.delayMs;
    options.retries = m_dns.retries;
    options.rootHints = m_setup.rootHintsPath.isEmpty()
                            ? rootHintsPath(appDataDir(QCoreApplication::applicationDirPath()))
                            : m_setup.rootHintsPath;
    options.cachePath = m_setup.delegationCachePath;
    m_direct.start(*m_table, options, m_progressMaximum);
}

void CheckRun::startQueries() {
    setStage(Stage::Querying);
    const QUdpSocket& socket = m_runner.socket();
    // Here the cache key is built from the nameserver text together with the address and port the
    // socket is connected to.
    m_selfTestKey = nameserverKey(m_dns.nameserver, socket.peerAddress(), socket.peerPort());
    if (!m_testAfresh && !m_setup.selfTestCachePath.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SelfTestCache::load(m_setup.selfTestCachePath, now).apply(*m_table, m_selfTestKey, now);
    }
    m_runner.start(*m_table, m_dns.delayMs, m_dns.retries, m_progressMaximum);
}

void CheckRun::queriesOver() {
    // Later runs and later checks take the findings instead of probing again; read afresh, so
    // that what another window kept meanwhile stays.
    if (!m_selfTestKey.isEmpty() && !m_setup.selfTestCachePath.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SelfTestCache cache = SelfTestCache::load(m_setup.selfTestCachePath, now);
        if (cache.record(*m_table, m_selfTestKey, now) > 0 || cache.damaged()) {
            if (const Status saved = cache.save(now); !saved && !m_selfTestWarned) {
                m_selfTestWarned = true; // it costs only the probes of a later check
                emit notice(QStringLiteral("The self-test's findings cannot be kept: %1")
                                .arg(saved.error().message),
                            Notice::Aside);
            }
        }
    }
    m_selfTestKey.clear();
    // What has no answer now never gets one.
    m_table->markPendingNotChecked(m_cancelled ? std::optional(NotCheckedReason::Cancelled)
                                               : std::nullopt);
    // Confirmation follows only when the run was not cancelled and the setup asks for it.
    if (!m_cancelled && m_setup.confirm != CheckSetup::Confirm::No)
        beginConfirmation();
    else
        finish();
}

// Confirms a finished table on request, without beginRun, so m_runs and the DNS settings stay as
// they were. m_confirmAsked lets a "none left" notice be given.
void CheckRun::confirm(CheckTable& table) {
    m_table = &table;
    m_cancelled = false;
    m_confirmAsked = true;
    m_refreshNote.clear();
    beginConfirmation();
}

void CheckRun::beginConfirmation() {
    Registries* registries = m_setup.registries;
    if (!registries) {
        finish();
        return;
    }
    // A registry list over a month old is refreshed first, once a day at most.
    if (registries->refreshDue()) {
        setStage(Stage::RefreshingRegistryList);
        registries->refresh(false);
        return;
    }
    startConfirmation();
}

void CheckRun::startConfirmation() {
    // If the registry list cannot be loaded, the error is reported and the run finishes without
    // confirming.
    if (const Status loaded = m_setup.registries->load(); !loaded) {
        emit notice(loaded.error().message, Notice::Error);
        finish();
        return;
    }
    m_confirmation =
        std::make_unique<RegistryConfirmation>(*m_table, *m_setup.registries->client());
    connect(m_confirmation.get(), &RegistryConfirmation::confirmed, this, [this](int c, int r) {
        emit cellChanged(c, r);
        emit progressChanged();
    });
    connect(m_confirmation.get(), &RegistryConfirmation::finished, this,
            &CheckRun::confirmationOver, Qt::QueuedConnection);
    setStage(Stage::Confirming);
    m_confirmationTicker.start();
    const int total =
        m_confirmation->start(m_setup.confirm == CheckSetup::Confirm::FreeAndTakenNames
                                  ? RegistryConfirmation::Scope::FreeAndTakenNames
                                  : RegistryConfirmation::Scope::FreeNames);
    // The "none left" notice is given only for a confirmation asked through confirm, not for one
    // that follows a run.
    if (total == 0 && m_confirmAsked)
        emit notice(QStringLiteral("There are no free names left to confirm."), Notice::Info);
    emit progressChanged();
}

// Queued from RegistryConfirmation::finished. It acts only while Confirming, because a cancel has
// already finished the run.
void CheckRun::confirmationOver() {
    if (m_stage == Stage::Confirming)
        finish();
}

// Rejected while a run is active, or when the cell is gone or now holds another name. A Found
// outcome replaces any earlier answer. Any other outcome is kept only for a cell whose registry
// was never asked. Returns whether the outcome was applied.
bool CheckRun::keepRegistryAnswer(CheckTable& table, CheckTable::Cell cell, const QString& ascii,
                                  const RegistryOutcome& outcome) const {
    // The look-up window may outlive its run: only the same name in the same place takes it.
    CheckItem* item = table.find(cell.c, cell.r);
    if (isActive() || !item || item->wireName() != ascii)
        return false;
    if (outcome.answer != RegistryAnswer::Found && item->registry != RegistryAnswer::NotAsked)
        return false;
    applyRegistryOutcome(*item, outcome);
    return true;
}

void CheckRun::cancel() {
    if (!isActive())
        return;
    m_cancelled = true;
    // From ReadingZoneFiles the pending cells are closed here, because queriesOver never ran. From
    // Connecting or Querying both runners are stopped, and queriesOver, seeing m_cancelled, marks
    // the pending cells cancelled and finishes without confirming.
    switch (m_stage) {
    case Stage::ReadingZoneFiles:
        m_zoneLoader.cancel();
        m_table->markPendingNotChecked(NotCheckedReason::Cancelled);
        finish();
        break;
    case Stage::Connecting:
    case Stage::Querying:
        m_runner.stop();
        m_direct.stop();
        queriesOver();
        break;
    case Stage::RefreshingRegistryList:
        m_setup.registries->cancelRefresh();
        finish();
        break;
    case Stage::Confirming:
        finish();
        break;
    case Stage::Idle:
    case Stage::Finished:
        break;
    }
}

void CheckRun::finish() {
    m_confirmationTicker.stop();
    // Names whose registry has not answered yet stay as the DNS left them.
    if (m_confirmation) {
        m_confirmation->cancel();
        // release hands the object to deleteLater, which deletes it once control is back in the
        // event loop.
        m_confirmation.release()->deleteLater();
    }
    setStage(Stage::Finished);
    emit finished();
}

// Counts only while connecting or querying; in any other stage it is 0. Zone answers and the
// active runner's answers are added together and capped at m_progressMaximum, so with 16
// candidates the count is at most 17.
int CheckRun::answered() const {
    if (m_stage != Stage::Connecting && m_stage != Stage::Querying)
        return 0;
    return std::min(m_progressMaximum,
                    m_zoneAnswered + (m_dns.direct ? m_direct.answered() : m_runner.answered()));
}

int CheckRun::registriesAnswered() const {
    return m_confirmation ? m_confirmation->answeredCount() : 0;
}

int CheckRun::registriesAsked() const {
    return m_confirmation ? m_confirmation->total() : 0;
}

std::optional<HostWait> CheckRun::registryWait() const {
    return m_confirmation ? m_confirmation->longestWait() : std::nullopt;
}

QString CheckRun::confirmationProgress() const {
    QString text =
        QStringLiteral("%1 of %2 asked").arg(registriesAnswered()).arg(registriesAsked());
    if (const std::optional<HostWait> wait = registryWait())
        text += QStringLiteral("; ") + hostWaitText(*wait);
    return text;
}

// Lines come in a fixed order: direct mode, the run summary, zone files, zone files not used, and
// registries with any refresh note appended. Empty lines are removed. The direct-mode line appears
// only when some candidate was left to the DNS after the zone files.
QStringList CheckRun::summary(const RunTally& tally, const SettingsHints& hints) const {
    QString registries = registrySummary(tally);
    if (!m_refreshNote.isEmpty())
        registries += (registries.isEmpty() ? QString() : QStringLiteral(" ")) + m_refreshNote;
    // The mode that is not the default is said.
    const QString direct = m_dns.direct && tally.candidates > tally.zoneAnswered
                               ? QStringLiteral("Each TLD's own nameservers were asked, no "
                                                "resolver.")
                               : QString();
    QStringList lines{direct, runSummary(tally, m_dns, hints), zoneFileSummary(tally),
                      m_zones ? zoneFilesNotUsedSummary(*m_zones) : QString(), registries};
    lines.removeAll(QString());
    return lines;
}

} // namespace nomispot
