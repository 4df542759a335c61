/*
 * Keeps the candidate grid and the self-test probes of their suffixes, and moves them through a
 * run: reset sizes the grid and drops the probes, markPendingNotChecked closes a run,
 * reopenNotChecked readies unanswered candidates for another, and drawQueryIds gives each query
 * its identifier. Identifiers are handed out to candidates column by column and then to each
 * probe, so the probes must be in place before drawQueryIds is called.
 */
#include "engine/check_table.h"

#include <QRandomGenerator>
#include <array>
#include <random>

namespace nomispot {

void CheckTable::reset(int colCount, int nameCount) {
    m_colCount = colCount;
    m_nameCount = nameCount;
    // Row and column 0 exist but stay unused so that at(c, r) needs no offset: 2 columns and 3
    // names give 3 × 4 = 12 items.
    m_items.assign(static_cast<std::size_t>(colCount + 1) * static_cast<std::size_t>(nameCount + 1),
                   CheckItem{});
    m_probes.clear();
}

void CheckTable::markPendingNotChecked(std::optional<NotCheckedReason> why) {
    forEach([why](int, int, CheckItem& item) {
        if (item.state != CheckState::Pending)
            return;
        item.state = CheckState::NotChecked;
        if (why)
            item.reason = *why;
        // A code the server gave, or a truncated answer, wins over silence.
        else if (item.reason != NotCheckedReason::ServerCode &&
                 item.reason != NotCheckedReason::Truncated)
            item.reason = item.sent ? NotCheckedReason::NoAnswer : NotCheckedReason::NotSent;
    });
}

int CheckTable::reopenNotChecked() {
    int reopened = 0;
    forEach([&reopened](int, int, CheckItem& item) {
        // An invalid name can never be sent, so asking again could not change its result.
        if (item.state != CheckState::NotChecked || item.reason == NotCheckedReason::InvalidName)
            return;
        item.state = CheckState::Pending;
        item.reason = NotCheckedReason::None;
        item.rcode = 0;
        item.sent = false;
        ++reopened;
    });
    if (reopened > 0) {
        for (SuffixProbe& probe : m_probes) {
            // Clearing remembered as well means every probe is sent afresh, and probeQueriesToSend
            // counts two queries for each suffix.
            probe.trust = SuffixProbe::Trust::Trusted;
            probe.suffixExists = probe.madeUpAbsent = probe.remembered = false;
        }
        // Asked again: identifiers the earlier run showed on the network are not used again.
        drawQueryIds();
    }
    return reopened;
}

int CheckTable::probeQueriesToSend() const {
    int queries = 0;
    for (const SuffixProbe& probe : m_probes)
        if (!probe.remembered)
            queries += 2;
    return queries;
}

void CheckTable::drawQueryIds() {
    const std::size_t needed = static_cast<std::size_t>(candidateCount() + probeQueryCount());
    std::vector<std::uint16_t> ids;
    ids.reserve(needed);
    std::vector<bool> used(65536, false);
    used[0] = true;
    // 256 bits from the system's random source, which can be slow (a processor instruction a
    // value under some hypervisors), seed a generator for the run's identifiers.
    std::array<quint32, 8> seed{};
    QRandomGenerator::system()->fillRange(seed.data(), static_cast<qsizetype>(seed.size()));
    std::seed_seq sequence(seed.begin(), seed.end());
    std::mt19937 random(sequence);
    // Each 32-bit draw gives two 16-bit identifiers; a repeat, or 0, is skipped, so drawing goes
    // on until needed distinct values are in hand.
    while (ids.size() < needed) {
        const std::uint32_t bits = random();
        for (const auto id :
             {static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(bits >> 16)})
            if (!used[id] && ids.size() < needed) {
                used[id] = true;
                ids.push_back(id);
            }
    }
    // The identifiers are used in the order needed counted them: one per candidate, then for each
    // probe its suffix query and then its made-up query.
    auto next = ids.begin();
    forEach([&next](int, int, CheckItem& item) { item.queryId = *next++; });
    for (SuffixProbe& probe : m_probes) {
        probe.suffixId = *next++;
        probe.madeUpId = *next++;
    }
}

} // namespace nomispot
