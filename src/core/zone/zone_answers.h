#pragma once

#include "engine/check_table.h"
#include "zone/zone_index.h"

#include <QDate>
#include <QString>
#include <span>
#include <string_view>
#include <vector>

namespace nomispot {

// The zone files a run answers from, each covering the names at and below its zone's apex.
// Several files of one zone are read as one (parts, or snapshots of several days): a name exists
// when any of them holds it.
class ZoneIndexSet {
public:
    void add(ZoneIndex index);
    bool empty() const { return m_indexes.empty(); }
    const std::vector<ZoneIndex>& indexes() const { return m_indexes; }

    // The indexes that answer for name (lower case ASCII, no final dot): those of the longest
    // apex that covers it; none when no zone file covers it.
    std::span<const ZoneIndex> covering(std::string_view name) const;

private:
    std::vector<ZoneIndex> m_indexes;
};

struct ZoneAnswerCount {
    int taken = 0;
    int free = 0;
};

// Answers every pending candidate a zone file covers before a query is sent: a name that exists
// in it is Unavailable, any other Available (NotRegistrable where a reservation keeps it from
// everyone), verdictSource naming the zone file's date (of several files, the oldest: what none
// holds was free at least then). Under a zone whose file has a wildcard at its apex, candidates
// are NotChecked (ZoneWildcard). Self-test probes of suffixes left without
// a pending candidate are dropped, so nothing under a covered zone is sent.
ZoneAnswerCount answerFromZoneFiles(CheckTable& table, const ZoneIndexSet& zones);

// The verdict sources: "in the zone file of 2026-07-23", "not in the zone file of 2026-07-23".
QString inZoneFileReason(const QDate& date);
QString notInZoneFileReason(const QDate& date);

} // namespace nomispot
