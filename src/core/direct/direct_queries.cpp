/*
 * Checks candidate names by asking each suffix's own servers directly. start groups the table's
 * pending candidates by suffix. Each group then gets its servers from the cache or the
 * DelegationFinder and either tries a made-up name first or asks its candidates straight away.
 * candidateAnswer settles each candidate, asks again on another server, or gives up. giveUp and
 * closeGroup count down the open candidates and groups, and maybeFinish emits finished or
 * networkFailed from the event loop once no group is open. Every callback captures m_run and does
 * nothing once stop or a new start has changed it.
 */
#include "direct/direct_queries.h"

#include "engine/self_test.h"

#include <QHash>
#include <algorithm>

namespace nomispot {

namespace {
// A server that failed this often in a row is passed over while its suffix has a better one.
constexpr std::uint8_t kFailuresOfABadServer = 3;
// Silences from a server that goes on answering others (response-rate limiting drops answers
// on purpose) are asked again this often beyond the candidate's tries: its pace has dropped
// meanwhile, so a later question gets through.
constexpr std::uint8_t kMostLimitedSilences = 8;
} // namespace

DirectQueries::DirectQueries(QObject* parent) : QObject(parent), m_client(this) {}

// stop changes the run number and closes the client, so callbacks of this run that still arrive do
// nothing.
DirectQueries::~DirectQueries() {
    stop();
}

void DirectQueries::start(CheckTable& table, const DirectOptions& options, int progressMax) {
    // Each run gets a new number; every callback and queued lambda below compares its copy with
    // m_run before touching state.
    const unsigned run = ++m_run;
    m_table = &table;
    m_options = options;
    m_progressMax = progressMax;
    m_answered = 0;
    m_running = true;
    m_groups.clear();
    m_asks.clear();
    // Failure is reported through a queued call, so networkFailed never arrives before start
    // returns; std::exchange clears m_running, so at most one final signal is emitted per run.
    const auto fail = [this, run](const QString& message) {
        QMetaObject::invokeMethod(
            this,
            [this, run, message] {
                if (run != m_run || !std::exchange(m_running, false))
                    return;
                m_client.close();
                emit networkFailed(message);
            },
            Qt::QueuedConnection);
    };
    // The finder, with the zones it has learned, is kept across runs and rebuilt only when there
    // is none yet or the root hints path has changed.
    if (!m_finder || m_rootHints != options.rootHints) {
        Result<std::vector<QHostAddress>> roots = readRootHints(options.rootHints);
        if (!roots) {
            fail(roots.error().message);
            return;
        }
        m_finder = std::make_unique<DelegationFinder>(m_client, std::move(*roots));
        m_rootHints = options.rootHints;
    }
    if (const Status opened = m_client.open(); !opened) {
        fail(opened.error().message);
        return;
    }
    m_client.setInterval(options.delayMs);
    // The client's count of questions sent is taken now, so the silence check at the end looks at
    // this run's questions only.
    m_sentBefore = m_client.sent();
    // The cache is reloaded from cachePath on every start and replaces the previous in-memory one.
    m_cache = DelegationCache::load(options.cachePath, QDateTime::currentDateTimeUtc());

    // The pending candidates by suffix.
    QHash<QString, int> bySuffix;
    // Only pending candidates with a valid name and a non-empty suffix join a group; a group takes
    // the probe of its first candidate, and open counts its asks.
    table.forEach([&](int c, int r, const CheckItem& item) {
        if (item.state != CheckState::Pending || !isValidDomainName(item.wireName()))
            return; // an invalid name is never sent
        const QString suffix = suffixOf(item.wireName()).toLower();
        if (suffix.isEmpty())
            return;
        auto it = bySuffix.find(suffix);
        if (it == bySuffix.end()) {
            it = bySuffix.insert(suffix, static_cast<int>(m_groups.size()));
            m_groups.emplace_back().suffix = suffix;
        }
        Group& group = m_groups[static_cast<std::size_t>(*it)];
        if (group.probe < 0)
            group.probe = item.probe;
        group.asks.push_back(static_cast<int>(m_asks.size()));
        ++group.open;
        m_asks.push_back(Ask{{c, r}, *it, 0});
    });
    m_pending = static_cast<int>(m_asks.size());
    m_openGroups = static_cast<int>(m_groups.size());
    // The run check ends the loop if a slot connected to cellChanged, emitted through closeGroup,
    // stops or restarts the run.
    for (std::size_t g = 0; g < m_groups.size() && run == m_run; ++g) {
        const int probe = m_groups[g].probe;
        // A group without a probe is treated as trusted; a group whose probe is already marked
        // SuffixUnknown or MadeUpNamesExist is closed without any question.
        const SuffixProbe::Trust trust = probe >= 0
                                             ? table.probes()[static_cast<std::size_t>(probe)].trust
                                             : SuffixProbe::Trust::Trusted;
        // Remembered as untrusted: nothing is asked.
        if (trust == SuffixProbe::Trust::SuffixUnknown)
            closeGroup(static_cast<int>(g), NotCheckedReason::SuffixUnknown);
        else if (trust == SuffixProbe::Trust::MadeUpNamesExist)
            closeGroup(static_cast<int>(g), NotCheckedReason::MadeUpNamesExist);
        else
            findDelegation(static_cast<int>(g));
    }
    // Covers runs where no group is left open, either because there were no candidates or because
    // every group was closed above.
    maybeFinish();
}

void DirectQueries::stop() {
    ++m_run;
    m_running = false;
    m_client.close();
}

void DirectQueries::findDelegation(int g) {
    Group& group = m_groups[static_cast<std::size_t>(g)];
    // A cache hit is passed on with found false, so it is not added to the cache again and does
    // not mark the cache changed.
    if (const Delegation* known = m_cache.find(group.suffix)) {
        delegationFound(g, *known, false);
        return;
    }
    m_finder->find(group.suffix, [this, run = m_run, g](const DelegationResult& result) {
        if (run != m_run)
            return;
        if (result) {
            delegationFound(g, *result, true);
            return;
        }
        Group& group = m_groups[static_cast<std::size_t>(g)];
        // The parent's servers deny the suffix: the probe's trust becomes SuffixUnknown, which
        // start checks on a later run so that nothing more is asked for it.
        if (result.error().noSuchSuffix) {
            if (group.probe >= 0)
                m_table->probes()[static_cast<std::size_t>(group.probe)].trust =
                    SuffixProbe::Trust::SuffixUnknown;
            closeGroup(g, NotCheckedReason::SuffixUnknown);
            return;
        }
        // Decided at the end: no server answering at all is the network's fault, not the
        // suffix's.
        group.failed = true;
        --m_openGroups;
        maybeFinish();
    });
}

// Each address is turned into the client's server number, and the failure counts start at zero for
// each server. A probe that is not yet remembered leads to a question for the made-up name before
// any candidate is asked.
void DirectQueries::delegationFound(int g, const Delegation& delegation, bool found) {
    if (found)
        m_cache.add(delegation);
    Group& group = m_groups[static_cast<std::size_t>(g)];
    group.servers.clear();
    for (const QHostAddress& address : delegation.servers)
        group.servers.push_back(m_client.server(address));
    group.failures.assign(group.servers.size(), 0);
    const SuffixProbe* probe =
        group.probe >= 0 ? &m_table->probes()[static_cast<std::size_t>(group.probe)] : nullptr;
    if (probe)
        m_table->probes()[static_cast<std::size_t>(group.probe)].suffixExists = true;
    if (probe && !probe->remembered)
        askMadeUpName(g);
    else
        askCandidates(g);
}

// retries counts as at least 1, and each server beyond the first adds one try, up to twice
// retries: with retries 3, one server gives 3 tries, two servers give 4, and six servers give
// min(8, 6) = 6.
int DirectQueries::maxTries(const Group& group) const {
    const int retries = std::max(m_options.retries, 1);
    return std::min(retries + static_cast<int>(group.servers.size()) - 1, 2 * retries);
}

// The search goes round from slot+1 and ends on slot itself, taking the first server with fewer
// than three failures in a row: with n = 3, slot 0 and failures {0, 3, 1}, slot 1 is passed over
// and 2 is returned. If all are bad, the next slot is taken anyway.
int DirectQueries::nextSlot(const Group& group, int slot) const {
    const int n = static_cast<int>(group.servers.size());
    for (int k = 1; k <= n; ++k)
        if (const int s = (slot + k) % n;
            group.failures[static_cast<std::size_t>(s)] < kFailuresOfABadServer)
            return s;
    return (slot + 1) % n;
}

void DirectQueries::askMadeUpName(int g) {
    Group& group = m_groups[static_cast<std::size_t>(g)];
    // The made-up name goes round the servers by try count: tries 0, 1 and 2 use slots 0, 1 and 2,
    // modulo the number of servers.
    const int slot = group.probeTries % static_cast<int>(group.servers.size());
    ++group.probeTries;
    const SuffixProbe& probe = m_table->probes()[static_cast<std::size_t>(group.probe)];
    m_client.ask(group.servers[static_cast<std::size_t>(slot)], probe.madeUpName, kQueryType,
                 [this, run = m_run, g, slot](const ServerAnswer& answer) {
                     if (run == m_run)
                         madeUpAnswer(g, slot, answer);
                 });
}

void DirectQueries::madeUpAnswer(int g, int slot, const ServerAnswer& answer) {
    Group& group = m_groups[static_cast<std::size_t>(g)];
    SuffixProbe& probe = m_table->probes()[static_cast<std::size_t>(group.probe)];
    const Reply& reply = answer.reply;
    // Only an authoritative reply decides. NXDOMAIN means made-up names are absent, so the
    // candidates are asked. NOERROR means the suffix answers for any name, so the group is closed.
    if (answer.kind == ServerAnswer::Kind::Reply && reply.authoritative) {
        if (reply.rcode == kRcodeNameError) {
            probe.madeUpAbsent = true;
            askCandidates(g);
            return;
        }
        if (reply.rcode == kRcodeNoError) {
            // A wildcard: every name under the suffix exists.
            probe.trust = SuffixProbe::Trust::MadeUpNamesExist;
            closeGroup(g, NotCheckedReason::MadeUpNamesExist);
            return;
        }
    }
    auto& failures = group.failures[static_cast<std::size_t>(slot)];
    // The count saturates at 255, so the uint8_t never wraps back to zero.
    failures = static_cast<std::uint8_t>(std::min(failures + 1, 255));
    // Anything else counts against that server and is asked again until maxTries; after that, the
    // candidates are asked anyway.
    if (group.probeTries < maxTries(group))
        askMadeUpName(g);
    else
        askCandidates(g); // no finding: the benefit of the doubt, as for a resolver
}

void DirectQueries::askCandidates(int g) {
    const Group& group = m_groups[static_cast<std::size_t>(g)];
    // Spread over the suffix's servers.
    const int n = static_cast<int>(group.servers.size());
    // Candidate i starts on slot i modulo the number of servers: five candidates on two servers
    // use slots 0, 1, 0, 1 and 0.
    for (std::size_t i = 0; i < group.asks.size(); ++i)
        askCandidate(group.asks[i], static_cast<int>(i % static_cast<std::size_t>(n)));
}

void DirectQueries::askCandidate(int a, int slot) {
    Ask& ask = m_asks[static_cast<std::size_t>(a)];
    ++ask.tries;
    CheckItem& item = m_table->at(ask.cell.c, ask.cell.r);
    item.sent = true;
    const Group& group = m_groups[static_cast<std::size_t>(ask.group)];
    m_client.ask(group.servers[static_cast<std::size_t>(slot)], item.wireName(), kQueryType,
                 [this, run = m_run, a, slot](const ServerAnswer& answer) {
                     if (run == m_run)
                         candidateAnswer(a, slot, answer);
                 });
}

void DirectQueries::candidateAnswer(int a, int slot, const ServerAnswer& answer) {
    Ask& ask = m_asks[static_cast<std::size_t>(a)];
    CheckItem& item = m_table->at(ask.cell.c, ask.cell.r);
    Group& group = m_groups[static_cast<std::size_t>(ask.group)];
    // A candidate that already has a state ignores any further answer for it.
    if (item.state != CheckState::Pending)
        return;
    const Reply& reply = answer.reply;
    auto& failures = group.failures[static_cast<std::size_t>(slot)];
    if (answer.kind == ServerAnswer::Kind::Reply) {
        // A non-authoritative NOERROR referral to a zone at or below the candidate's own name
        // means the candidate has been delegated, so it counts as taken.
        const bool ownReferral =
            !reply.authoritative && reply.rcode == kRcodeNoError && !reply.referral.isEmpty() &&
            isAtOrBelow(reply.referral,
                        EncodeName(item.wireName().toLower()).value_or(QByteArray()));
        // The name is free only on an authoritative NXDOMAIN without an alias; a candidate
        // carrying a rule reason becomes NotRegistrable instead of Available.
        if (reply.authoritative && reply.rcode == kRcodeNameError && !reply.alias) {
            failures = 0;
            settle(a,
                   item.ruleReason.isEmpty() ? CheckState::Available : CheckState::NotRegistrable);
            return;
        }
        if ((reply.authoritative && (reply.rcode == kRcodeNoError || reply.alias)) || ownReferral) {
            failures = 0;
            item.alias = reply.alias;
            settle(a, CheckState::Unavailable);
            return;
        }
        // Any other response code is kept with its code as ServerCode. A NOERROR or NXDOMAIN that
        // did not settle the candidate, such as one without authority, is a LameAnswer.
        if (reply.rcode != kRcodeNoError && reply.rcode != kRcodeNameError) {
            item.reason = NotCheckedReason::ServerCode;
            item.rcode = reply.rcode;
        } else {
            item.reason = NotCheckedReason::LameAnswer;
        }
    } else {
        // Silence sets NoAnswer only when no earlier reason exists, so a server code or lame
        // answer from an earlier try is kept.
        if (item.reason == NotCheckedReason::None)
            item.reason = NotCheckedReason::NoAnswer;
        // Silence from a server that is still answering other questions is retried without
        // spending a try or counting a failure, up to kMostLimitedSilences times per candidate.
        if (answer.serverAnswering && ask.limited < kMostLimitedSilences) {
            ++ask.limited;
            --ask.tries; // not spent: asked again, as it was
            askCandidate(a, nextSlot(group, slot));
            return;
        }
    }
    // Other failures count against the server and spend the try: with retries 3 and two servers,
    // giveUp follows the fourth unanswered try and keeps the last try's reason.
    failures = static_cast<std::uint8_t>(std::min(failures + 1, 255));
    if (ask.tries < maxTries(group))
        askCandidate(a, nextSlot(group, slot));
    else
        giveUp(a);
}

void DirectQueries::settle(int a, CheckState state) {
    const Ask& ask = m_asks[static_cast<std::size_t>(a)];
    CheckItem& item = m_table->at(ask.cell.c, ask.cell.r);
    item.state = state;
    item.reason = NotCheckedReason::None;
    // m_answered is capped at progressMax, so the progress value never passes the maximum the
    // caller gave.
    if (m_answered < m_progressMax)
        ++m_answered;
    emit progressChanged(m_answered);
    // giveUp does the common bookkeeping; it leaves the new state alone because the candidate is
    // no longer pending.
    giveUp(a);
}

void DirectQueries::giveUp(int a) {
    const Ask& ask = m_asks[static_cast<std::size_t>(a)];
    CheckItem& item = m_table->at(ask.cell.c, ask.cell.r);
    if (item.state == CheckState::Pending)
        item.state = CheckState::NotChecked; // with the reason of its last question
    --m_pending;
    emit cellChanged(ask.cell.c, ask.cell.r);
    Group& group = m_groups[static_cast<std::size_t>(ask.group)];
    // The last open candidate closes its group, and maybeFinish may then end the run.
    if (--group.open == 0) {
        --m_openGroups;
        maybeFinish();
    }
}

void DirectQueries::closeGroup(int g, NotCheckedReason reason) {
    Group& group = m_groups[static_cast<std::size_t>(g)];
    for (const int a : group.asks) {
        const Ask& ask = m_asks[static_cast<std::size_t>(a)];
        CheckItem& item = m_table->at(ask.cell.c, ask.cell.r);
        // Settled candidates keep their verdict; only pending ones take the group's reason.
        if (item.state != CheckState::Pending)
            continue;
        item.state = CheckState::NotChecked;
        item.reason = reason;
        --m_pending;
        emit cellChanged(ask.cell.c, ask.cell.r);
    }
    // open is set to zero and m_openGroups goes down once for the whole group, however many
    // candidates it held.
    group.open = 0;
    --m_openGroups;
    maybeFinish();
}

void DirectQueries::maybeFinish() {
    // Nothing happens while a group is open or after stop; the end is queued, so finished follows
    // from the event loop.
    if (m_openGroups > 0 || !m_running)
        return;
    QMetaObject::invokeMethod(
        this,
        [this, run = m_run] {
            if (run != m_run || !std::exchange(m_running, false))
                return;
            // The save result is ignored: a lost cache only costs a later look-up.
            if (m_cache.changed())
                (void)m_cache.save(QDateTime::currentDateTimeUtc()); // only costs a later look-up
            // Questions were sent this run but the client reports hearing no answer, so the
            // network is blamed rather than each suffix.
            const bool silent = m_client.sent() > m_sentBefore && !m_client.heardAny();
            m_client.close();
            if (silent) {
                emit networkFailed(QStringLiteral(
                    "No nameserver answers, neither the root's nor any TLD's: is this computer "
                    "online?"));
                return;
            }
            // Suffixes whose servers could not be found.
            for (const Group& group : m_groups) {
                if (!group.failed)
                    continue;
                for (const int a : group.asks) {
                    const Ask& ask = m_asks[static_cast<std::size_t>(a)];
                    CheckItem& item = m_table->at(ask.cell.c, ask.cell.r);
                    if (item.state == CheckState::Pending) {
                        item.state = CheckState::NotChecked;
                        item.reason = NotCheckedReason::NoDelegation;
                        --m_pending;
                        emit cellChanged(ask.cell.c, ask.cell.r);
                    }
                }
            }
            emit finished();
        },
        Qt::QueuedConnection);
}

} // namespace nomispot
