/*
 * Turns the states of a CheckTable's candidates into the short texts a run shows: one reason per
 * candidate, the free and taken counts, progress lines and closing summary sentences.
 * RunTally::add walks every cell once and gathers counts, plus lists of distinct untrusted
 * suffixes and registry notes. runSummary, zoneFileSummary and registrySummary read only a tally,
 * so a long list checked over several runs can be added run by run and summed up at the end. The
 * overloads that take a table build a one-table tally and forward to these. Helpers in the unnamed
 * namespace keep the words for server codes, suffix lists and progress the same in live texts,
 * summaries and the width measure.
 */
#include "results/run_summary.h"

#include "engine/dns_message.h"
#include "engine/self_test.h"

#include <QStringList>
#include <map>

namespace nomispot {

namespace {

// How many suffixes or registry reasons a summary names before it says how many more there are.
// With 7 suffixes, 5 are named and " and 2 more" follows.
constexpr int kSuffixesNamed = 5;

// Shared by reasonText and runSummary, so a candidate's reason and the summary use the same words.
// A code without its own words is shown by number, as "error code N".
QString serverCodeText(std::uint8_t rcode) {
    switch (rcode) {
    case kRcodeRefused:
        return QStringLiteral("refused");
    case kRcodeNotImplemented:
        return QStringLiteral("not implemented");
    case kRcodeServerFailure:
        return QStringLiteral("server failure");
    default:
        break;
    }
    return QStringLiteral("error code %1").arg(rcode);
}

// ".a, .b and 3 more"
QString suffixList(const QStringList& suffixes) {
    QStringList named;
    for (const QString& s : suffixes.mid(0, kSuffixesNamed))
        named << u'.' + s;
    QString text = named.join(QStringLiteral(", "));
    // Only the count beyond the named five is added. An empty list gives empty text.
    if (suffixes.size() > kSuffixesNamed)
        text += QStringLiteral(" and %1 more").arg(suffixes.size() - kSuffixesNamed);
    return text;
}

QString selfTestProgress(int sent, int probes) {
    return QStringLiteral("Testing the nameserver: %1 of %2").arg(sent).arg(probes);
}

// Under a minute the time is given in seconds. From 60 s up it is rounded up to whole minutes, so
// 61 s shows "2 min" and 3540 s shows "59 min". The share uses integer division, so 14 of 16 shows
// 87. An empty table shows 100 %.
QString answersProgress(int done, int total, qint64 secondsLeft) {
    const QString left = secondsLeft < 60 ? QStringLiteral("%1 s").arg(secondsLeft)
                                          : QStringLiteral("%1 min").arg((secondsLeft + 59) / 60);
    return QStringLiteral("%1 of %2 (%3 %), at most %4 left")
        .arg(done)
        .arg(total)
        .arg(total > 0 ? done * 100 / total : 100)
        .arg(left);
}

} // namespace

// The tests run in a fixed order and each one returns, so an earlier case always wins. The order
// is not registrable, registered but not in DNS, alias, a zone-file source, and last the
// not-checked reason. A not-registrable item with rule reason R and source S reads "R (S)".
QString reasonText(const CheckItem& item) {
    // A verdict from a zone file says which: "not in the zone file of 2024-07-15".
    const QString& source = item.verdictSource;
    if (item.state == CheckState::NotRegistrable)
        return source.isEmpty() ? item.ruleReason
                                : item.ruleReason + QStringLiteral(" (") + source + u')';
    if (item.registeredNotInDns)
        return source.isEmpty() ? QStringLiteral("registered, not in DNS")
                                : QStringLiteral("registered, ") + source;
    if (item.alias)
        return QStringLiteral("exists as an alias (CNAME)");
    // A zone-file source is named only when no not-checked reason is set. Otherwise the reason
    // below is given instead.
    if (!source.isEmpty() && item.reason == NotCheckedReason::None)
        return source;
    switch (item.reason) {
    case NotCheckedReason::None:
        break;
    case NotCheckedReason::NoAnswer:
        return QStringLiteral("no answer");
    case NotCheckedReason::ServerCode:
        return serverCodeText(item.rcode);
    case NotCheckedReason::InvalidName:
        return QStringLiteral("not a valid domain name");
    case NotCheckedReason::SuffixUnknown:
        return QStringLiteral("untrusted suffix: this nameserver does not know .%1")
            .arg(suffixOf(item.domain));
    case NotCheckedReason::MadeUpNamesExist:
        return QStringLiteral("untrusted suffix: this nameserver says made-up names under .%1 "
                              "exist: a wildcard or a redirecting resolver")
            .arg(suffixOf(item.domain));
    case NotCheckedReason::NotSent:
        return QStringLiteral("not sent");
    case NotCheckedReason::Cancelled:
        return QStringLiteral("cancelled");
    case NotCheckedReason::NetworkFailed:
        return QStringLiteral("the nameserver could not be used");
    case NotCheckedReason::Truncated:
        return QStringLiteral("truncated answer");
    case NotCheckedReason::ZoneWildcard:
        return QStringLiteral("the zone file has a wildcard at its apex");
    case NotCheckedReason::LameAnswer:
        return QStringLiteral("its TLD's nameservers gave no answer with authority");
    case NotCheckedReason::NoDelegation:
        return QStringLiteral("its TLD's nameservers could not be found");
    }
    // Reached only through None, so an item with no reason and no source gets empty text.
    return {};
}

// Visits every cell, columns 1 to colCount and rows 1 to nameCount. NotChecked and AlreadyWritten
// cells are counted nowhere. Free and taken always appear, even as "0 free, 0 taken". The other
// two parts appear only when they are above zero.
QString countsText(const CheckTable& table) {
    int free = 0, taken = 0, pending = 0, notRegistrable = 0;
    for (int c = 1; c <= table.colCount(); ++c)
        for (int r = 1; r <= table.nameCount(); ++r)
            switch (table.at(c, r).state) {
            case CheckState::Available:
                ++free;
                break;
            case CheckState::Unavailable:
                ++taken;
                break;
            case CheckState::Pending:
                ++pending;
                break;
            case CheckState::NotRegistrable:
                ++notRegistrable;
                break;
            case CheckState::NotChecked:
            case CheckState::AlreadyWritten:
                break;
            }
    QString text = QStringLiteral("%1 free, %2 taken").arg(free).arg(taken);
    if (notRegistrable)
        text += QStringLiteral(", %1 not registrable").arg(notRegistrable);
    if (pending)
        text += QStringLiteral(", %1 to go").arg(pending);
    return text;
}

// The self-test text is shown only in pass 0 of a table that has probes to send. The time left is
// the ticks left times the delay, rounded up to whole seconds. The delay is taken as at least 1
// ms, so a zero delay still counts its ticks. For example, 5 ticks at 900 ms gives (4500 + 999) /
// 1000 = 5 s.
QString progressText(const CheckTable& table, const QueryPhase& phase, int delayMs) {
    if (phase.pass() == 0 && table.probeQueriesToSend() > 0)
        return selfTestProgress(phase.probesSent(), table.probeQueriesToSend());
    const int total = table.candidateCount();
    const qint64 seconds = (qint64(phase.ticksLeft()) * std::max(delayMs, 1) + 999) / 1000;
    return answersProgress(total - phase.pending(), total, seconds);
}

// The same done count and integer share as answersProgress, with no time left, so an empty table
// also shows 100 %.
QString directProgressText(const CheckTable& table, int pending) {
    const int total = table.candidateCount();
    const int done = total - pending;
    return QStringLiteral("%1 of %2 (%3 %)")
        .arg(done)
        .arg(total)
        .arg(total > 0 ? done * 100 / total : 100);
}

QStringList widestProgressTexts(const CheckTable& table) {
    // Every count as long as its largest value; the time left as "59 min".
    const int total = table.candidateCount();
    // The self-test line is added only when the table has probes to send, the same condition
    // progressText uses to show it.
    QStringList texts{answersProgress(total, total, 59 * 60)};
    if (const int probes = table.probeQueriesToSend(); probes > 0)
        texts << selfTestProgress(probes, probes);
    return texts;
}

// Can be called once per table of a long list. The counts add up, the suffix and reason lists stay
// distinct, and a single trusted probe in any table clears allProbesUntrusted for the whole tally.
void RunTally::add(const CheckTable& table) {
    // Candidates whose rows were written before are no part of this check.
    candidates += table.candidateCount() - table.count(CheckState::AlreadyWritten);
    for (int c = 1; c <= table.colCount(); ++c)
        for (int r = 1; r <= table.nameCount(); ++r) {
            const CheckItem& item = table.at(c, r);
            if (item.state == CheckState::AlreadyWritten)
                continue;
            // An item that carries a verdict source counts as answered from a zone file, whatever
            // its state.
            zoneAnswered += !item.verdictSource.isEmpty();
            registeredNotInDns += item.registeredNotInDns;
            mayBecomeFreeSoon += item.mayBecomeFreeSoon;
            // Free names are what a confirmation is about; taken ones asked for details are not.
            if (item.state == CheckState::Available) {
                if (item.registry == RegistryAnswer::NotFound)
                    ++confirmed;
                if (item.registry == RegistryAnswer::Unknown) {
                    ++unconfirmed;
                    // A note already in the list is not added again, so the list keeps each reason
                    // once, in the order first seen.
                    if (!registryReasons.contains(item.registryNote))
                        registryReasons << item.registryNote;
                }
            }
            // Only NotChecked items go on to the breakdown by reason. The registry counts above
            // also cover items in the other states.
            if (item.state != CheckState::NotChecked)
                continue;
            ++notChecked;
            switch (item.reason) {
            case NotCheckedReason::ServerCode:
                ++serverCodes[item.rcode];
                break;
            case NotCheckedReason::InvalidName:
                ++invalid;
                break;
            case NotCheckedReason::SuffixUnknown:
            case NotCheckedReason::MadeUpNamesExist:
                ++untrusted;
                break;
            case NotCheckedReason::NotSent:
                ++notSent;
                break;
            case NotCheckedReason::Cancelled:
                ++cancelled;
                break;
            case NotCheckedReason::NetworkFailed:
                ++networkFailed;
                break;
            case NotCheckedReason::Truncated:
                ++truncated;
                break;
            case NotCheckedReason::ZoneWildcard:
                ++zoneWildcard;
                break;
            case NotCheckedReason::LameAnswer:
                ++lame;
                break;
            case NotCheckedReason::NoDelegation:
                ++noDelegation;
                break;
            case NotCheckedReason::NoAnswer:
            // A NotChecked item with no reason set is counted as having no answer.
            case NotCheckedReason::None:
                ++noAnswer;
                break;
            }
        }
    // allProbesUntrusted starts true and stays true only while every probe is SuffixUnknown or
    // MadeUpNamesExist. A table with no probes leaves it true, which is why anyProbe is also
    // recorded and runSummary needs both.
    for (const SuffixProbe& probe : table.probes()) {
        anyProbe = true;
        if (probe.trust == SuffixProbe::Trust::SuffixUnknown) {
            if (!unknownSuffixes.contains(probe.suffix))
                unknownSuffixes << probe.suffix;
        } else if (probe.trust == SuffixProbe::Trust::MadeUpNamesExist) {
            if (!madeUpSuffixes.contains(probe.suffix))
                madeUpSuffixes << probe.suffix;
        } else {
            allProbesUntrusted = false;
        }
    }
}

QString runSummary(const CheckTable& table, const DnsSettings& dns, const SettingsHints& hints) {
    RunTally tally;
    tally.add(table);
    return runSummary(tally, dns, hints);
}

// serverCodes is a std::map, so server codes are listed in ascending order, and REFUSED gets its
// own words. The parts are joined into one "N not checked" sentence. The retry, suffix and
// nameserver sentences follow, each only when it applies. With nothing to say, the result is
// empty.
QString runSummary(const RunTally& tally, const DnsSettings& dns, const SettingsHints& hints) {
    const QString nameserver =
        dns.direct ? QStringLiteral("the TLDs' own nameservers") : dns.nameserver;
    // Counted by what the user can tell apart, in this order.
    QStringList parts;
    for (const auto& [rcode, count] : tally.serverCodes) {
        if (rcode == kRcodeRefused)
            parts << QStringLiteral("%1 refused by %2").arg(count).arg(nameserver);
        else
            parts << QStringLiteral("%1 failed at %2 (%3)")
                         .arg(count)
                         .arg(nameserver, serverCodeText(static_cast<std::uint8_t>(rcode)));
    }
    if (tally.noAnswer)
        parts << QStringLiteral("%1 without answer").arg(tally.noAnswer);
    if (tally.truncated)
        parts << QStringLiteral("%1 with truncated answers only").arg(tally.truncated);
    if (tally.lame)
        parts << QStringLiteral("%1 without an answer with authority").arg(tally.lame);
    if (tally.noDelegation)
        parts << QStringLiteral("%1 whose TLD's nameservers could not be found")
                     .arg(tally.noDelegation);
    if (tally.invalid)
        parts << QStringLiteral("%1 not a valid domain name").arg(tally.invalid);
    if (tally.untrusted)
        parts << QStringLiteral("%1 under untrusted suffixes").arg(tally.untrusted);
    if (tally.zoneWildcard)
        parts << QStringLiteral("%1 under a zone file with a wildcard at its apex")
                     .arg(tally.zoneWildcard);
    if (tally.notSent)
        parts << QStringLiteral("%1 not sent").arg(tally.notSent);
    if (tally.cancelled)
        parts << QStringLiteral("%1 cancelled").arg(tally.cancelled);
    if (tally.networkFailed)
        parts << QStringLiteral("%1 not asked (%2 cannot be used)")
                     .arg(tally.networkFailed)
                     .arg(nameserver);

    QStringList sentences;
    // With 0 retries no question goes out. This is said only when the tally had candidates, and it
    // points at the retries setting through hints.retries.
    if (dns.retries == 0 && tally.candidates > 0)
        sentences << QStringLiteral("Nothing was asked: the number of retries is 0; choose 1 to "
                                    "10 (%1).")
                         .arg(hints.retries);
    if (tally.notChecked)
        sentences
            << QStringLiteral("%1 not checked: %2.").arg(tally.notChecked).arg(parts.join(", "));
    if (!tally.madeUpSuffixes.isEmpty())
        sentences << QStringLiteral("%1 untrusted: made-up names exist.")
                         .arg(suffixList(tally.madeUpSuffixes));
    if (!tally.unknownSuffixes.isEmpty())
        sentences << QStringLiteral("%1 untrusted: unknown to %2.")
                         .arg(suffixList(tally.unknownSuffixes),
                              dns.direct ? QStringLiteral("the root") : nameserver);
    // Both flags are needed, because allProbesUntrusted stays true when no probe ran. This is
    // never said when each TLD's own nameservers are asked.
    if (tally.anyProbe && tally.allProbesUntrusted && !dns.direct)
        sentences << QStringLiteral("No suffix can be trusted: choose another nameserver (%1).")
                         .arg(hints.nameserver);
    return sentences.join(u' ');
}

QString zoneFileSummary(const CheckTable& table) {
    RunTally tally;
    tally.add(table);
    return zoneFileSummary(tally);
}

QString zoneFileSummary(const RunTally& tally) {
    // Empty when no candidate had a verdict source.
    if (tally.zoneAnswered == 0)
        return {};
    return QStringLiteral("%1 answered from zone files.").arg(tally.zoneAnswered);
}

QString registrySummary(const CheckTable& table) {
    RunTally tally;
    tally.add(table);
    return registrySummary(tally);
}

// Empty when all four counts are zero. Otherwise the parts come in a fixed order. For example, 3
// confirmed and 2 unconfirmed with reasons [A] gives "Registries: 3 free confirmed, 2 not
// confirmed (A)." With 7 reasons, the first five are joined by "; " and "; and 2 more" is added.
QString registrySummary(const RunTally& tally) {
    const int confirmed = tally.confirmed, found = tally.registeredNotInDns,
              unknown = tally.unconfirmed, ending = tally.mayBecomeFreeSoon;
    const QStringList& reasons = tally.registryReasons;
    if (confirmed + found + unknown + ending == 0)
        return {};
    QStringList parts;
    if (confirmed)
        parts << QStringLiteral("%1 free confirmed").arg(confirmed);
    if (found)
        parts << QStringLiteral("%1 registered but not in DNS").arg(found);
    if (ending)
        parts << QStringLiteral("%1 taken may become free soon").arg(ending);
    if (unknown) {
        QString part = QStringLiteral("%1 not confirmed (%2")
                           .arg(unknown)
                           .arg(reasons.mid(0, kSuffixesNamed).join(QStringLiteral("; ")));
        if (reasons.size() > kSuffixesNamed)
            part += QStringLiteral("; and %1 more").arg(reasons.size() - kSuffixesNamed);
        parts << part + u')';
    }
    return QStringLiteral("Registries: ") + parts.join(QStringLiteral(", ")) + u'.';
}

} // namespace nomispot
