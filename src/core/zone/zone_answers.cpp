/*
 * Answers pending candidates from zone files before any query is sent. ZoneIndexSet keeps its
 * indexes ordered by apex length, longest first, so covering returns the files of the deepest zone
 * that holds a name. answerFromZoneFiles first collects every pending candidate with a covering
 * zone, together with its lookup name. It then answers them in order, prefetching index memory for
 * candidates a few places ahead. Last, dropUnneededProbes removes suffix probes that no pending
 * candidate still points to and renumbers the rest.
 */
#include "zone/zone_answers.h"

#include <algorithm>
#include <string>
#include <utility>

namespace nomispot {

namespace {

// The candidate's name as indexes hold names: lower case, no final dot. Pending candidates are
// valid DNS names, so ASCII.
void lookupForm(const QString& wireName, std::string& out) {
    // Only A to Z are folded; "Example.COM." becomes "example.com".
    out.clear();
    qsizetype length = wireName.size();
    if (length > 0 && wireName[length - 1] == u'.')
        --length;
    out.reserve(static_cast<std::size_t>(length));
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = wireName[i].unicode();
        out += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
}

// Keeps the probes some pending candidate still needs, renumbered in their order.
void dropUnneededProbes(CheckTable& table) {
    std::vector<SuffixProbe>& probes = table.probes();
    if (probes.empty())
        return;
    // First pass: a probe some pending item uses is marked 0 and the others stay -1; the 0 is then
    // replaced by the probe's new index. With probes 0, 1, 2 and only 0 and 2 in use, 0 maps to 0,
    // 2 maps to 1, and 1 is dropped.
    std::vector<int> renumbered(probes.size(), -1);
    std::as_const(table).forEach([&](int, int, const CheckItem& item) {
        if (item.state == CheckState::Pending && item.probe >= 0)
            renumbered[static_cast<std::size_t>(item.probe)] = 0;
    });
    std::vector<SuffixProbe> kept;
    for (std::size_t i = 0; i < probes.size(); ++i)
        if (renumbered[i] == 0) {
            renumbered[i] = static_cast<int>(kept.size());
            kept.push_back(std::move(probes[i]));
        }
    // Items no longer pending lose their probe (-1); every pending item's probe was marked in the
    // first pass, so its new number is never -1.
    table.forEach([&](int, int, CheckItem& item) {
        if (item.probe >= 0)
            item.probe = item.state == CheckState::Pending
                             ? renumbered[static_cast<std::size_t>(item.probe)]
                             : -1;
    });
    probes = std::move(kept);
}

} // namespace

void ZoneIndexSet::add(ZoneIndex index) {
    // Longest apex first, the files of one zone side by side.
    const auto after = std::upper_bound(
        m_indexes.begin(), m_indexes.end(), index, [](const ZoneIndex& a, const ZoneIndex& b) {
            // Orders by apex size, largest first, then by apex text. upper_bound places a new file
            // after the files that compare equal to it, so the files of one zone stay adjacent in
            // the order they were added: "a.example" comes before "example".
            return std::pair(b.zone().size(), a.zone()) < std::pair(a.zone().size(), b.zone());
        });
    m_indexes.insert(after, std::move(index));
}

std::span<const ZoneIndex> ZoneIndexSet::covering(std::string_view name) const {
    // Because of that order, the first index that covers the name is one of the longest apex; the
    // span then runs to the last index of the same zone. For "x.a.example", only the files of
    // "a.example" are returned, not those of "example".
    const auto first = std::find_if(m_indexes.begin(), m_indexes.end(),
                                    [name](const ZoneIndex& index) { return index.covers(name); });
    if (first == m_indexes.end())
        return {};
    const auto last = std::find_if(first, m_indexes.end(), [first](const ZoneIndex& index) {
        return index.zone() != first->zone();
    });
    return {first, last};
}

QString inZoneFileReason(const QDate& date) {
    return QStringLiteral("in the zone file of %1").arg(date.toString(Qt::ISODate));
}

QString notInZoneFileReason(const QDate& date) {
    return QStringLiteral("not in the zone file of %1").arg(date.toString(Qt::ISODate));
}

ZoneAnswerCount answerFromZoneFiles(CheckTable& table, const ZoneIndexSet& zones) {
    ZoneAnswerCount count;
    // With no files the table is left untouched, and its probes are not dropped either.
    if (zones.empty())
        return count;
    // The pending candidates a zone file covers, with their names as indexes hold them.
    struct Covered {
        CheckItem* item;
        std::string name;
        std::span<const ZoneIndex> files;
    };
    std::vector<Covered> covered;
    std::string name;
    // Columns and rows are 1-based, as at() takes them. The pointers kept in covered stay valid
    // because nothing below adds or removes table cells.
    for (int c = 1; c <= table.colCount(); ++c)
        for (int r = 1; r <= table.nameCount(); ++r) {
            CheckItem& item = table.at(c, r);
            if (item.state != CheckState::Pending)
                continue;
            lookupForm(item.wireName(), name);
            if (const std::span<const ZoneIndex> files = zones.covering(name); !files.empty())
                covered.push_back({&item, name, files});
        }
    // One text per date, shared by the candidates.
    QDate takenDate;
    QDate freeDate;
    QString taken;
    QString free;
    // A look-up waits for memory twice (the index's table of starts, then its hashes): those of
    // the candidates a little further on are fetched meanwhile.
    constexpr std::size_t kStartsAhead = 8;
    constexpr std::size_t kHashesAhead = 4;
    for (std::size_t i = 0; i < covered.size(); ++i) {
        if (i + kStartsAhead < covered.size())
            covered[i + kStartsAhead].files.front().prefetch(covered[i + kStartsAhead].name,
                                                             ZoneIndex::Prefetch::Starts);
        if (i + kHashesAhead < covered.size())
            covered[i + kHashesAhead].files.front().prefetch(covered[i + kHashesAhead].name,
                                                             ZoneIndex::Prefetch::Hashes);
        CheckItem& item = *covered[i].item;
        const std::string& lookedUp = covered[i].name;
        const std::span<const ZoneIndex> files = covered[i].files;
        // A wildcard at the apex of any file of the zone decides first: the candidate is
        // NotChecked even where a file holds its name.
        if (std::any_of(files.begin(), files.end(),
                        [](const ZoneIndex& file) { return file.hasApexWildcard(); })) {
            item.state = CheckState::NotChecked;
            item.reason = NotCheckedReason::ZoneWildcard;
            continue;
        }
        item.reason = NotCheckedReason::None;
        const auto holder =
            std::find_if(files.begin(), files.end(),
                         [&lookedUp](const ZoneIndex& file) { return file.nameExists(lookedUp); });
        if (holder != files.end()) {
            // The text is rebuilt only when the date differs from the previous candidate's, so
            // candidates answered by files of one date share a single QString.
            if (holder->facts().date != takenDate) {
                takenDate = holder->facts().date;
                taken = inZoneFileReason(takenDate);
            }
            item.state = CheckState::Unavailable;
            item.verdictSource = taken;
            ++count.taken;
        } else {
            // The oldest date among the zone's files: since none of them holds the name, it was
            // free at least from then on.
            const QDate oldest = std::min_element(files.begin(), files.end(),
                                                  [](const ZoneIndex& a, const ZoneIndex& b) {
                                                      return a.facts().date < b.facts().date;
                                                  })
                                     ->facts()
                                     .date;
            if (oldest != freeDate) {
                freeDate = oldest;
                free = notInZoneFileReason(freeDate);
            }
            // As a DNS answer would: free, unless a reservation keeps it from everyone.
            item.state =
                item.ruleReason.isEmpty() ? CheckState::Available : CheckState::NotRegistrable;
            item.verdictSource = free;
            ++count.free;
        }
    }
    // Runs after every covered candidate is answered, so probes used only by candidates now
    // Unavailable, Available, NotRegistrable or NotChecked are dropped as well.
    dropUnneededProbes(table);
    return count;
}

} // namespace nomispot
