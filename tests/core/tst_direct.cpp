// Each TLD's own nameservers asked directly, against a whole DNS tree on loopback, and the same
// names asked of unbound resolving from that tree's root.
#include "catalogue/catalogue_file.h"
#include "direct/delegations.h"
#include "dns_hierarchy.h"
#include "engine/run_plan.h"
#include "run/check_run.h"
#include "test_support.h"
#include "unbound_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace nomispot;

namespace {

const QString kResolver = QStringLiteral("127.54.9.1");

// Registered in the tree: a delegation (most names), an address in the TLD's zone itself (an
// authoritative answer), and a name that exists only as the parent of another.
QMap<QString, QString> registrations() {
    return {
        {QStringLiteral("com"), QStringLiteral("taken NS ns.example.\nhosted A 192.0.2.7\n"
                                               "www.ent A 192.0.2.8\nalias CNAME gone.example.\n")},
        {QStringLiteral("net"), QStringLiteral("taken NS ns.example.\n")},
        {QStringLiteral("org"), QStringLiteral("taken NS ns.example.\n")},
        {QStringLiteral("uk"), QStringLiteral("taken.org NS ns.example.\n")},
        {QStringLiteral("co.uk"), QStringLiteral("taken NS ns.example.\n")},
        {QStringLiteral("rrl"), QStringLiteral("taken NS ns.example.\n")},
    };
}

} // namespace

class TestDirect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void verdicts_data();
    void verdicts();
    void delegationsKept();
    void terminalProgram();
    void agreesWithResolver();

private:
    CheckTable plan(const QString& names, const QStringList& suffixes) const;
    // Runs table to its end in the mode dns says; false when the run failed.
    bool check(CheckTable& table, const DnsSettings& dns, const QString& cachePath = {});

    std::unique_ptr<test::DnsHierarchy> m_tree;
    TldCatalogue m_catalogue;
    QTemporaryDir m_dir;
    CheckTable m_table; // verdicts: one check of every row
    bool m_checked = false;
};

void TestDirect::initTestCase() {
    m_tree = std::make_unique<test::DnsHierarchy>(registrations());
    NOMISPOT_REQUIRE_SERVER_RUNNING(*m_tree);
    const Result<LoadedCatalogue> loaded = LoadCatalogue(catalogueFilePath(test::binDir()));
    QVERIFY(loaded);
    m_catalogue = loaded->catalogue;
}

CheckTable TestDirect::plan(const QString& names, const QStringList& suffixes) const {
    Result<RunPlan, RunRefusal> planned = planRun(
        RunRequest(names, CheckMode::Separately, SearchSet::DefaultList, suffixes), m_catalogue);
    return planned ? planned->candidates : CheckTable{};
}

bool TestDirect::check(CheckTable& table, const DnsSettings& dns, const QString& cachePath) {
    CheckSetup setup;
    setup.rootHintsPath = m_tree->rootHintsPath();
    setup.delegationCachePath = cachePath;
    CheckRun run(setup);
    QSignalSpy finished(&run, &CheckRun::finished);
    QSignalSpy failed(&run, &CheckRun::failed);
    run.start(table, dns);
    if (!finished.wait(60000) && failed.isEmpty())
        return false;
    if (!failed.isEmpty())
        qWarning("%s", qPrintable(failed.front().front().toString()));
    return failed.isEmpty();
}

void TestDirect::verdicts_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<CheckState>("state");
    QTest::addColumn<NotCheckedReason>("reason");
    const auto row = [](const char* domain, CheckState state,
                        NotCheckedReason reason = NotCheckedReason::None) {
        QTest::newRow(domain) << QString::fromLatin1(domain) << state << reason;
    };
    row("taken.com", CheckState::Unavailable);  // a referral for the name
    row("hosted.com", CheckState::Unavailable); // an authoritative answer
    row("ent.com", CheckState::Unavailable);    // exists as a parent only (no data)
    row("alias.com", CheckState::Unavailable);  // an alias whose target does not exist
    row("free.com", CheckState::Available);
    row("taken.net", CheckState::Unavailable); // servers named under com, glue in the root
    row("free.net", CheckState::Available);
    row("taken.org", CheckState::Unavailable); // no glue: the server's name is looked up
    row("free.org", CheckState::Available);
    row("taken.co.uk", CheckState::Unavailable); // a zone under a TLD
    row("free.co.uk", CheckState::Available);
    row("taken.org.uk", CheckState::Unavailable); // a suffix inside its TLD's zone
    row("free.org.uk", CheckState::Available);
    row("taken.rrl", CheckState::Unavailable);
    row("free.rrl", CheckState::Available);
    row("free.wild", CheckState::NotChecked, NotCheckedReason::MadeUpNamesExist);
    // Silence from one server, a refusal from the other: either is the last word.
    row("free.lame", CheckState::NotChecked);
    row("free.refuse", CheckState::NotChecked, NotCheckedReason::ServerCode);
    row("free.nosuch", CheckState::NotChecked, NotCheckedReason::SuffixUnknown);
}

void TestDirect::verdicts() {
    // One check of every row, as a user's list would be.
    if (!m_checked) {
        const QStringList all{"taken.com",   "hosted.com",  "ent.com",    "alias.com",
                              "free.com",    "taken.net",   "free.net",   "taken.org",
                              "free.org",    "taken.co.uk", "free.co.uk", "taken.org.uk",
                              "free.org.uk", "taken.rrl",   "free.rrl",   "free.wild",
                              "free.lame",   "free.refuse", "free.nosuch"};
        m_table = plan(all.join(u' '), {});
        QCOMPARE(m_table.candidateCount(), all.size());
        DnsSettings dns;
        dns.direct = true;
        dns.delayMs = 5;
        QVERIFY(check(m_table, dns));
        m_checked = true;
    }
    QFETCH(QString, domain);
    QFETCH(CheckState, state);
    QFETCH(NotCheckedReason, reason);
    for (int r = 1; r <= m_table.nameCount(); ++r) {
        const CheckItem& item = m_table.at(1, r);
        if (item.domain != domain)
            continue;
        QCOMPARE(item.state, state);
        if (state == CheckState::NotChecked && reason == NotCheckedReason::None)
            QVERIFY(item.reason == NotCheckedReason::ServerCode ||
                    item.reason == NotCheckedReason::NoAnswer);
        else
            QCOMPARE(item.reason, reason);
        return;
    }
    QFAIL("not in the table");
}

void TestDirect::delegationsKept() {
    const QString cache = m_dir.filePath(QStringLiteral("delegations.tsv"));
    DnsSettings dns;
    dns.direct = true;
    dns.delayMs = 5;
    CheckTable first = plan(QStringLiteral("free"), {QStringLiteral("co.uk")});
    QVERIFY(check(first, dns, cache));
    QCOMPARE(first.at(1, 1).state, CheckState::Available);
    const DelegationCache kept = DelegationCache::load(cache, QDateTime::currentDateTimeUtc());
    const Delegation* coUk = kept.find(QStringLiteral("co.uk"));
    QVERIFY(coUk);
    QCOMPARE(coUk->zone, QStringLiteral("co.uk"));
    QCOMPARE(coUk->servers, std::vector<QHostAddress>{QHostAddress(QStringLiteral("127.54.3.2"))});
    // At most the TTL (60 s here).
    QVERIFY(coUk->expires <= QDateTime::currentDateTimeUtc().addSecs(60));
}

// nomispot-check --direct over a list longer than a run, then the same list with the choice
// stored instead: every verdict right, the delegations found once and then taken from the cache;
// then resumed half way.
void TestDirect::terminalProgram() {
    QFile list(m_dir.filePath(QStringLiteral("names.txt")));
    QVERIFY(list.open(QIODevice::WriteOnly));
    for (int i = 0; i < 3000; ++i)
        list.write(QByteArray("n") + QByteArray::number(i) + '\n');
    list.write("taken\n");
    list.close();
    QFile settings(m_dir.filePath(QStringLiteral("Nomispot.ini")));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.close();
    const auto run = [&](const QStringList& options) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kRootHintsEnv), m_tree->rootHintsPath());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.filePath(QStringLiteral("cache")));
        process.setProcessEnvironment(env);
        process.start(test::binDir() + QStringLiteral("/nomispot-check"),
                      QStringList{"--settings", settings.fileName(), "--tlds", "com,co.uk",
                                  "--delay", "1", "--format", "csv", "--file", list.fileName()} +
                          options);
        process.closeWriteChannel();
        process.waitForFinished(120000);
        return std::tuple{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                          QString::fromUtf8(process.readAllStandardError())};
    };
    const auto [status, out, err] = run({QStringLiteral("--direct")});
    QCOMPARE(status, 0);
    QCOMPARE(err.trimmed(), QStringLiteral("Each TLD's own nameservers were asked, no resolver."));
    QCOMPARE(out.count(QStringLiteral(",available,")), 6000);
    QVERIFY(out.contains(QStringLiteral("\ntaken.com,taken,com,unavailable,")));
    QVERIFY(out.contains(QStringLiteral("\ntaken.co.uk,taken,co.uk,unavailable,")));
    QVERIFY(QFileInfo::exists(m_dir.filePath(QStringLiteral("cache/nomispot/delegations.tsv"))));

    // Stored as the window's DNS Options store it; the second check finds the same.
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[main]\nask=tlds\n");
    settings.close();
    const auto [again, sameOut, sameErr] = run({});
    QCOMPARE(again, 0);
    QCOMPARE(sameOut, out);
    QCOMPARE(sameErr, err);

    // Stopped half way: --resume asks only the rest and the file ends as one check's output.
    QFile resumed(m_dir.filePath(QStringLiteral("found.csv")));
    QVERIFY(resumed.open(QIODevice::WriteOnly));
    resumed.write(out.left(out.indexOf(QStringLiteral("\nn1500.com,"))).toUtf8() + '\n');
    resumed.close();
    const auto [resumeStatus, resumeOut, resumeErr] =
        run({QStringLiteral("--resume"), resumed.fileName()});
    QCOMPARE(resumeStatus, 0);
    QVERIFY(resumed.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(resumed.readAll()), out);
}

void TestDirect::agreesWithResolver() {
    // Two thousand candidates over the TLDs, a third of them registered at random.
    const QStringList tlds{"com", "net", "org", "co.uk", "org.uk"};
    QRandomGenerator random(20261213);
    QMap<QString, QString> zones = registrations();
    QStringList names;
    QStringList hosted; // registered names with servers of their own
    for (int i = 0; i < 400; ++i) {
        QString name;
        for (int k = 0; k < 8; ++k)
            name += QChar(u'a' + random.bounded(26));
        names << name;
        for (const QString& tld : tlds)
            if (random.bounded(3) == 0) {
                const QString zone = tld == u"org.uk" ? QStringLiteral("uk") : tld;
                const QString owner = tld == u"org.uk" ? name + QStringLiteral(".org") : name;
                if (random.bounded(2)) {
                    zones[zone] += owner + QStringLiteral(" NS ns.registrar.com.\n");
                    hosted << name + u'.' + tld;
                } else {
                    zones[zone] += owner + QStringLiteral(" A 192.0.2.9\n");
                }
            }
    }
    // A tree of its own, holding these names.
    m_tree.reset();
    m_tree = std::make_unique<test::DnsHierarchy>(zones, hosted);
    NOMISPOT_REQUIRE_SERVER_RUNNING(*m_tree);
    test::UnboundServer::Options options;
    options.extraServerLines << QStringLiteral("root-hints: \"%1\"").arg(m_tree->rootHintsPath());
    NOMISPOT_START_UNBOUND(unbound, kResolver, options);

    const QString text = names.join(u' ');
    CheckTable direct = plan(text, tlds);
    CheckTable resolved = plan(text, tlds);
    QCOMPARE(direct.candidateCount(), 2000);
    DnsSettings dns;
    dns.delayMs = 1;
    dns.nameserver = kResolver;
    QVERIFY(check(resolved, dns));
    dns.direct = true;
    QVERIFY(check(direct, dns));
    int differ = 0;
    direct.forEach([&](int c, int r, const CheckItem& item) {
        const CheckItem& other = resolved.at(c, r);
        if (item.state != other.state && ++differ <= 5)
            qWarning("%s: direct %d, resolver %d (%d)", qPrintable(item.domain), int(item.state),
                     int(other.state), int(other.reason));
    });
    QCOMPARE(differ, 0);
    QCOMPARE(direct.count(CheckState::NotChecked), 0);
}

QTEST_GUILESS_MAIN(TestDirect)
#include "tst_direct.moc"
