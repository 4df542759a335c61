/*
 * Parses a DNS reply's answer, authority and additional sections into Record lists. Each record
 * keeps its owner, type and TTL, and also the target name for NS and CNAME or the address for A
 * and AAAA. On the first truncated or malformed field, parsing stops and returns what has been
 * read so far, so callers get partial sections rather than an error.
 */
#include "direct/reply_sections.h"

#include <algorithm>

namespace nomispot {

Sections ReadSections(const QByteArray& datagram) {
    Sections sections;
    // A datagram shorter than the header gives empty sections.
    if (datagram.size() < kHeaderSize)
        return sections;
    const auto byte = [&](qsizetype i) { return static_cast<std::uint8_t>(datagram.at(i)); };
    const auto word = [&](qsizetype i) {
        return static_cast<std::uint16_t>(byte(i) << 8 | byte(i + 1));
    };
    qsizetype i = kHeaderSize;
    // The question count is the header's bytes 4 and 5; each question is a name followed by a
    // 4-byte type and class, which are skipped.
    for (int q = 0; q < word(4); ++q) {
        if (!readName(datagram, i) || i + 4 > datagram.size())
            return sections;
        i += 4;
    }
    std::vector<Record>* lists[] = {&sections.answer, &sections.authority, &sections.additional};
    for (int s = 0; s < 3; ++s) {
        // The three record counts are at header bytes 6, 8 and 10, each capped at kMostRecords.
        const int count = std::min<int>(word(6 + 2 * s), kMostRecords);
        for (int a = 0; a < count; ++a) {
            std::optional<QByteArray> owner = readName(datagram, i);
            if (!owner || i + 10 > datagram.size())
                return sections;
            Record record;
            record.owner = std::move(*owner);
            record.type = word(i);
            const std::uint16_t recordClass = word(i + 2);
            // The 32-bit TTL is built from two 16-bit words.
            record.ttl = static_cast<std::uint32_t>(word(i + 4)) << 16 | word(i + 6);
            const qsizetype length = word(i + 8);
            i += 10;
            const qsizetype end = i + length;
            if (end > datagram.size())
                return sections;
            // Records of another class are skipped without being added; i = end below moves past
            // them.
            if (recordClass == kQueryClass) {
                if (record.type == kTypeNs || record.type == kTypeCname) {
                    qsizetype at = i;
                    // The target is read from a copy of the position, so the rdata length still
                    // decides where the next record starts; a target that runs past the rdata
                    // stops parsing.
                    std::optional<QByteArray> target = readName(datagram, at);
                    if (!target || at > end)
                        return sections;
                    record.target = std::move(*target);
                } else if (record.type == kTypeA && length == 4) {
                    record.address =
                        QHostAddress(static_cast<quint32>(word(i)) << 16 | word(i + 2));
                } else if (record.type == kTypeAaaa && length == 16) {
                    record.address =
                        QHostAddress(reinterpret_cast<const quint8*>(datagram.constData() + i));
                }
                lists[s]->push_back(std::move(record));
            }
            i = end;
        }
    }
    return sections;
}

} // namespace nomispot
