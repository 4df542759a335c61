/*
 * Builds, keeps and queries an index of the names that exist below a zone's apex. buildZoneIndex
 * reads the zone file, pushes a 64-bit hash for each owner and each name between it and the apex
 * into SortedValues, and writes a 4096-byte header followed by the sorted hashes. It then rewrites
 * that header with the count and checksum. ZoneIndex::open maps the file, checks its magic,
 * version, sizes and checksum, and builds a table of bucket starts over the hashes' top bits, so
 * that find searches a single short range. nameExists walks a name's ancestors from the apex down,
 * using each value's lowest bit as the delegation flag and wildcard entries as the fallback.
 */
#include "zone/zone_index.h"

#include "app_dirs.h"
#include "files/file_access.h"
#include "zone/sorted_values.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>
#include <xxhash.h>

namespace nomispot {

namespace {

constexpr char kMagic[8] = {'N', 'S', 'P', 'Z', 'O', 'N', 'E', '\n'};
// 2: NSEC3 owners left out, relative owners under the SOA's name, the apex wildcard flagged.
constexpr std::uint32_t kVersion = 2;
// Bits of IndexHeader::flags.
constexpr std::uint32_t kHasWildcards = 1;
constexpr std::uint32_t kHasApexWildcard = 2;
// The lowest bit of every stored value: hashes are stored with it cleared and set only for NS
// owners, so a look-up compares the other 63 bits.
constexpr std::uint64_t kDelegated = 1;

// The index file: this header, then count sorted 64-bit values. Native byte order; the magic and
// version fail on any other.
struct IndexHeader {
    char magic[8];
    std::uint32_t version;
    std::uint32_t flags;
    // The number of values after the header, which is also the number of names.
    std::uint64_t count;
    std::uint64_t sourceSize;
    std::int64_t sourceModifiedMs;
    // XXH3 of the zone file's full absolute path in UTF-8, compared by isCurrentFor.
    std::uint64_t sourcePathHash;
    std::uint64_t skippedLines;
    std::uint64_t skippedIncludes;
    // The index's date as a Julian day number.
    std::int64_t dateJulian;
    std::uint32_t dateFromSerial;
    // The three lengths are the bytes used in the fixed text fields below, which carry no
    // terminator.
    std::uint32_t zoneLength;
    std::uint32_t pathLength;
    std::uint32_t problemsLength;
    std::uint64_t checksum; // XXH3 of the header (this field 0) and the values
    char zone[256];
    char path[2048];
    char problems[1536];
    // 96 bytes of fields and 3840 of text; these 160 bring the header to 4096.
    char reserved[160];
};
static_assert(sizeof(IndexHeader) == 4096, "the values start on a page of their own");

// Hashes the bytes as given, so the index and every look-up must use the same form of a name.
std::uint64_t hashName(std::string_view name) {
    return XXH3_64bits(name.data(), name.size());
}

std::uint64_t hashBytes(const QByteArray& bytes) {
    return XXH3_64bits(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The checksum of an index: its header (this field 0) hashed with the hash of its values as seed.
std::uint64_t checksumOf(const IndexHeader& header, std::uint64_t valuesHash) {
    // The hash is taken over a copy, so the caller's header keeps its checksum field.
    IndexHeader copy = header;
    copy.checksum = 0;
    return XXH3_64bits_withSeed(&copy, sizeof copy, valuesHash);
}

// Copies at most N bytes without a terminator and returns how many were kept.
template <std::size_t N> std::uint32_t putText(char (&field)[N], const QByteArray& text) {
    // Cut at a character's start, so that what is kept is still UTF-8.
    qsizetype length = std::min<qsizetype>(text.size(), N);
    // If the byte at the cut is a UTF-8 continuation byte (10xxxxxx), the cut moves back so the
    // split character is dropped whole: with N = 4 and "abcé", where é takes bytes 3 and 4, 3
    // bytes are kept.
    while (length < text.size() && length > 0 && (text[length] & 0xc0) == 0x80)
        --length;
    std::memcpy(field, text.constData(), static_cast<std::size_t>(length));
    return static_cast<std::uint32_t>(length);
}

struct SourceStamp {
    qint64 size = 0;
    qint64 modifiedMs = 0;
};

SourceStamp stampOf(const QString& path) {
    const QFileInfo info(path);
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// The date a serial in the usual YYYYMMDDnn form stands for.
std::optional<QDate> serialDate(std::uint32_t serial) {
    // A smaller serial, such as 1234, cannot be in that form; a valid one loses its two-digit
    // revision, then splits into year, month and day, and a month of 13 gives nullopt.
    if (serial < 1970010100u)
        return std::nullopt;
    const int day = static_cast<int>(serial / 100);
    const QDate date(day / 10000, day / 100 % 100, day % 100);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

ZoneIndex::ZoneIndex(ZoneIndex&&) noexcept = default;
ZoneIndex& ZoneIndex::operator=(ZoneIndex&&) noexcept = default;
ZoneIndex::~ZoneIndex() = default;

Result<ZoneIndex> ZoneIndex::open(const QString& path) {
    const auto damaged = [&path](const QString& why) {
        return Failure{QStringLiteral("The zone index %1 is damaged: %2.")
                           .arg(QDir::toNativeSeparators(path), why)};
    };
    // Never through a link or into a pipe: the index is a file of ours.
    if (const Result<Done, FileReadError> own = checkOwnFile(path); !own)
        return own.error().failure(QStringLiteral("the zone index"));
    ZoneIndex index;
    // The index owns the QFile, whose mapping holds the hashes, so the hashes stay valid only as
    // long as the index.
    index.m_file = std::make_unique<QFile>(path);
    if (!index.m_file->open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Cannot read the zone index %1: %2")
                           .arg(QDir::toNativeSeparators(path), index.m_file->errorString())};
    const qint64 size = index.m_file->size();
    if (size < qint64(sizeof(IndexHeader)))
        return damaged(QStringLiteral("too short"));
    // The whole file is mapped; m_hashes points into this mapping just past the header.
    const uchar* bytes = index.m_file->map(0, size);
    if (!bytes)
        return Failure{QStringLiteral("Cannot map the zone index %1 into memory: %2")
                           .arg(QDir::toNativeSeparators(path), index.m_file->errorString())};
    IndexHeader header;
    // Copied out of the mapping so the header's fields are read from an aligned struct.
    std::memcpy(&header, bytes, sizeof header);
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion)
        return damaged(QStringLiteral("not an index of this version"));
    // Testing count against size / 8 first keeps count * 8 from overflowing in the exact-size test
    // that follows.
    if (header.count > std::uint64_t(size) / 8 ||
        qint64(sizeof header + header.count * 8) != size || header.zoneLength > 256 ||
        header.pathLength > sizeof header.path || header.problemsLength > sizeof header.problems)
        return damaged(QStringLiteral("its size does not match"));
    index.m_hashes = reinterpret_cast<const std::uint64_t*>(bytes + sizeof header);
    index.m_count = static_cast<std::size_t>(header.count);
    // The checksum covers the values as well as the header, so a flipped bit anywhere makes the
    // index damaged.
    if (checksumOf(header, XXH3_64bits(index.m_hashes, index.m_count * sizeof(std::uint64_t))) !=
        header.checksum)
        return damaged(QStringLiteral("its checksum does not match"));

    // Only after the hashes are known to be sound, since the table is built from them.
    index.indexStarts();
    index.m_wildcards = header.flags & kHasWildcards;
    index.m_apexWildcard = header.flags & kHasApexWildcard;
    index.m_pathHash = header.sourcePathHash;
    // The raw zone bytes that covers() compares names against.
    index.m_zone.assign(header.zone, header.zoneLength);
    ZoneIndexFacts& f = index.m_facts;
    f.zonePath = QString::fromUtf8(header.path, header.pathLength);
    f.zone = QString::fromLatin1(header.zone, header.zoneLength);
    f.date = QDate::fromJulianDay(header.dateJulian);
    f.dateFromSerial = header.dateFromSerial != 0;
    f.names = static_cast<qint64>(header.count);
    f.skippedLines = static_cast<qint64>(header.skippedLines);
    f.skippedIncludes = static_cast<qint64>(header.skippedIncludes);
    if (header.problemsLength > 0)
        f.problems = QString::fromUtf8(header.problems, header.problemsLength).split(u'\n');
    f.sourceSize = static_cast<qint64>(header.sourceSize);
    f.sourceModifiedMs = header.sourceModifiedMs;
    return index;
}

void ZoneIndex::prefetch(std::string_view name, Prefetch what) const {
    // The same bucket as find: the delegation bit find clears lies far below the top bits used
    // here, since m_shift is at least 44. Call with Starts first, as Hashes reads m_starts.
    const std::size_t bucket = static_cast<std::size_t>(hashName(name) >> m_shift);
    if (what == Prefetch::Starts)
        __builtin_prefetch(&m_starts[bucket]);
    else
        __builtin_prefetch(m_hashes + m_starts[bucket]);
}

void ZoneIndex::indexStarts() {
    // About 16 hashes a range: a look-up reads one or two cache lines of the index, found
    // through a table small enough to stay in the processor's cache.
    int bits = 8;
    // The smallest bits from 8 to 20 with 2^bits × 16 at least m_count: for 10,000 hashes, 2^9 ×
    // 16 = 8192 is too few, so bits = 10 and there are 1024 buckets. Past about 16 million hashes
    // the ranges grow beyond 16.
    while (bits < 20 && (std::size_t(1) << bits) * 16 < m_count)
        ++bits;
    m_shift = 64 - bits;
    // One extra entry, so that m_starts[bucket + 1] is the end of every bucket, the last included.
    m_starts.assign((std::size_t(1) << bits) + 1, 0);
    std::size_t i = 0;
    // The hashes are sorted, so each bucket's hashes are contiguous: each start is where the scan
    // has reached, and an empty bucket starts where the next one does.
    for (std::size_t bucket = 0; bucket + 1 < m_starts.size(); ++bucket) {
        m_starts[bucket] = i;
        while (i < m_count && (m_hashes[i] >> m_shift) == bucket)
            ++i;
    }
    m_starts.back() = m_count;
}

bool ZoneIndex::covers(std::string_view name) const {
    if (name.size() == m_zone.size())
        return name == m_zone;
    // The name must end in "." followed by the zone: with "com", "a.com" is covered but "acom" is
    // not.
    return name.size() > m_zone.size() && name[name.size() - m_zone.size() - 1] == '.' &&
           name.substr(name.size() - m_zone.size()) == m_zone;
}

std::optional<bool> ZoneIndex::find(std::string_view name) const {
    // With the delegation bit cleared the key is at most both stored forms of the name, so
    // lower_bound lands on it whether it is delegated or not.
    const std::uint64_t key = hashName(name) & ~kDelegated;
    const std::size_t bucket = static_cast<std::size_t>(key >> m_shift);
    const std::uint64_t* end = m_hashes + m_starts[bucket + 1];
    const std::uint64_t* it = std::lower_bound(m_hashes + m_starts[bucket], end, key);
    // Only the top 63 bits are compared, so any name whose hash shares them counts as found.
    if (it == end || (*it >> 1) != (key >> 1))
        return std::nullopt;
    return (*it & kDelegated) != 0;
}

bool ZoneIndex::nameExists(std::string_view name) const {
    if (!covers(name))
        return false;
    if (name.size() == m_zone.size())
        return true; // the apex
    // The labels under the apex: for "a.b.example.com" in "com", "a.b.example".
    const std::string_view below = name.substr(0, name.size() - m_zone.size() - 1);
    // From the label under the apex down: a delegation refers every name below it on; a name
    // that does not exist has nothing below it.
    std::string_view closest = m_zone;
    // Dots are taken right to left, so the ancestors grow downward from the apex while the name
    // itself is left out: "example.com", then "b.example.com". The dot == 0 test keeps dot - 1
    // from wrapping.
    for (std::size_t dot = below.rfind('.'); dot != std::string_view::npos;
         dot = dot == 0 ? std::string_view::npos : below.rfind('.', dot - 1)) {
        const std::string_view ancestor = name.substr(dot + 1);
        const std::optional<bool> delegated = find(ancestor);
        // A missing ancestor means nothing below it exists, unless a wildcard under the closest
        // name that exists matches.
        if (!delegated) {
            if (!m_wildcards)
                return false;
            // For example "*.example.com" when "example.com" exists but "b.example.com" does not.
            return find(std::string("*.").append(closest)).has_value();
        }
        if (*delegated)
            return true;
        closest = ancestor;
    }
    // Every ancestor exists and none is delegated: the name exists if it is indexed itself,
    // delegated or not, or else if the wildcard under its parent exists.
    if (find(name))
        return true;
    return m_wildcards && find(std::string("*.").append(closest)).has_value();
}

bool ZoneIndex::isCurrentFor(const QString& zonePath) const {
    const SourceStamp now = stampOf(zonePath);
    // The path hash rejects an index built for another path; size and modification time in
    // milliseconds reject a changed file.
    return hashBytes(QFileInfo(zonePath).absoluteFilePath().toUtf8()) == m_pathHash &&
           now.size == m_facts.sourceSize && now.modifiedMs == m_facts.sourceModifiedMs;
}

qint64 ZoneIndex::indexBytes() const {
    // The size of the index file itself.
    return qint64(sizeof(IndexHeader)) + qint64(m_count) * 8;
}

QString zoneIndexPath(const QString& indexDir, const QString& zonePath) {
    const QByteArray absolute = QFileInfo(zonePath).absoluteFilePath().toUtf8();
    // 16 hex digits of the absolute path's hash, zero-padded, so relative and absolute spellings
    // of one file share an index.
    return indexDir + QStringLiteral("/%1.index").arg(hashBytes(absolute), 16, 16, QChar(u'0'));
}

Result<ZoneIndex> loadZoneIndex(const QString& zonePath, const QString& indexDir,
                                const ZoneProgress& progress) {
    if (indexDir.isEmpty())
        return Failure{QStringLiteral("There is no cache folder to keep the index of the zone "
                                      "file %1 in.")
                           .arg(QDir::toNativeSeparators(zonePath))};
    if (const Result<Done, FileReadError> regular = checkRegularFile(zonePath); !regular)
        return regular.error().failure(QStringLiteral("the zone file"));
    const QString indexPath = zoneIndexPath(indexDir, zonePath);
    if (QFileInfo::exists(indexPath)) {
        Result<ZoneIndex> existing = ZoneIndex::open(indexPath);
        // A damaged, older-version or stale index is not an error here: it is simply built again.
        if (existing && existing->isCurrentFor(zonePath))
            return existing;
    }
    return buildZoneIndex(zonePath, indexPath, progress);
}

Result<ZoneIndex> buildZoneIndex(const QString& zonePath, const QString& indexPath,
                                 const ZoneProgress& progress) {
    const QString absolute = QFileInfo(zonePath).absoluteFilePath();
    const QString shown = QDir::toNativeSeparators(absolute);
    // Taken before reading, so a change made during the read is caught below.
    const SourceStamp before = stampOf(absolute);

    const QString dir = QFileInfo(indexPath).absolutePath();
    if (!QDir().mkpath(dir))
        return Failure{QStringLiteral("Cannot make the folder %1 for the index of the zone file "
                                      "%2.")
                           .arg(QDir::toNativeSeparators(dir), shown)};
    // Held in bounded memory whatever the file: past that, in sorted runs beside the index.
    SortedValues values(dir);
    // Holds the first failed push; push stops storing after it.
    Status collecting = Done{};
    const auto push = [&](std::uint64_t value) {
        if (collecting)
            collecting = values.push(value);
    };
    bool wildcards = false;
    bool apexWildcard = false;
    // The slot of the value last pushed for an owner, so later records of the same owner push
    // nothing more.
    std::optional<SortedValues::Slot> ownerSlot;
    const auto onRecord = [&](const ZoneRecord& r) {
        // Apex records store nothing and clear the slot, so the next owner's first record pushes
        // its value.
        if (r.labelsBelowApex == 0) {
            ownerSlot.reset();
            return;
        }
        const bool delegated = r.type == kTypeNs;
        // A same-owner record only matters when it is NS: it marks the stored value delegated. If
        // mark fails, a separate delegated value is pushed.
        if (r.sameOwner && ownerSlot && (!delegated || values.mark(*ownerSlot, kDelegated)))
            return;
        // The hash's own lowest bit gives way to the delegation flag.
        push((hashName(r.owner) & ~kDelegated) | (delegated ? kDelegated : 0));
        ownerSlot = values.lastSlot();
        if (r.owner.size() >= 2 && r.owner[0] == '*' && r.owner[1] == '.') {
            wildcards = true;
            // One label below the apex means an owner of "*." followed by the zone: the apex
            // wildcard.
            apexWildcard = apexWildcard || r.labelsBelowApex == 1;
        }
        // Every name between it and the apex exists too.
        std::string_view ancestor = r.owner;
        // Each ancestor down to one label below the apex is pushed undelegated: for "a.b.com", two
        // labels below "com", "b.com" is pushed.
        for (int labels = r.labelsBelowApex; labels > 1; --labels) {
            ancestor.remove_prefix(ancestor.find('.') + 1);
            push(hashName(ancestor) & ~kDelegated);
        }
    };
    // A run that cannot be kept stops the reading.
    const ZoneProgress reading = [&](qint64 done, qint64 total) {
        return collecting.ok() && (!progress || progress(done, total));
    };
    Result<ZoneFileRead> read = readZoneFile(absolute, onRecord, reading);
    // A failed push is reported before the read's error, since that failure also stops the read.
    if (!collecting)
        return collecting.error();
    if (!read)
        return read.error();
    const MasterFileFacts& facts = read->facts;
    // An empty apex is the root zone.
    if (facts.zone.empty())
        return Failure{QStringLiteral("The zone file %1 is of the root zone: it answers for no "
                                      "name under a top-level domain.")
                           .arg(shown)};
    const SourceStamp after = stampOf(absolute);
    if (after.size != before.size || after.modifiedMs != before.modifiedMs)
        return Failure{
            QStringLiteral("The zone file %1 changed while it was read; try again once it is "
                           "complete.")
                .arg(shown)};

    // Zero-initialised, so the unused text bytes and the reserved area are zero and hash the same
    // every time.
    IndexHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.flags = (wildcards ? kHasWildcards : 0) | (apexWildcard ? kHasApexWildcard : 0);
    header.sourceSize = static_cast<std::uint64_t>(before.size);
    header.sourceModifiedMs = before.modifiedMs;
    header.sourcePathHash = hashBytes(absolute.toUtf8());
    header.skippedLines = static_cast<std::uint64_t>(facts.skippedLines);
    header.skippedIncludes = static_cast<std::uint64_t>(facts.skippedIncludes);
    const std::optional<QDate> fromSerial =
        facts.soaSerial ? serialDate(*facts.soaSerial) : std::nullopt;
    const QDate date = fromSerial
                           ? *fromSerial
                           : QDateTime::fromMSecsSinceEpoch(before.modifiedMs, Qt::UTC).date();
    header.dateJulian = date.toJulianDay();
    header.dateFromSerial = fromSerial ? 1 : 0;
    // A zone name longer than its field fails rather than being cut.
    if (facts.zone.size() > sizeof header.zone)
        return Failure{QStringLiteral("The zone file %1 names a zone too long.").arg(shown)};
    header.zoneLength = putText(header.zone, QByteArray::fromStdString(facts.zone));
    // The path may be cut at 2048 bytes; the path hash above is of the full path.
    header.pathLength = putText(header.path, absolute.toUtf8());
    // The problems are joined by newlines and split again by open.
    header.problemsLength = putText(header.problems, facts.problems.join(u'\n').toUtf8());

    // The values go out as they are merged; the header, which counts them, last in its place.
    const auto headerBytes = [&header] {
        // Reads header when called, so the second write carries the final count and checksum.
        return QByteArrayView(reinterpret_cast<const char*>(&header), sizeof header);
    };
    const auto saved = [&](Status status) -> Result<ZoneIndex> {
        if (!status)
            return Failure{QStringLiteral("The index of the zone file %1 cannot be saved. %2")
                               .arg(shown, status.error().message)};
        // A saved index is opened again, so it passes through the same checks as any other.
        return ZoneIndex::open(indexPath);
    };
    WholeFileWriter out(indexPath, WholeFileWriter::Entry::Own);
    if (Status opened = out.open(); !opened)
        return saved(opened);
    // The first write holds the header's 4096 bytes in place while count is still 0.
    if (Status written = out.write(headerBytes()); !written)
        return saved(written);
    XXH3_state_t* hashing = XXH3_createState();
    XXH3_64bits_reset(hashing);
    // Each block is hashed, counted and written in the order it comes out.
    const Status drained = values.drain([&](std::span<const std::uint64_t> block) {
        XXH3_64bits_update(hashing, block.data(), block.size_bytes());
        header.count += block.size();
        return out.write(QByteArrayView(reinterpret_cast<const char*>(block.data()),
                                        qsizetype(block.size_bytes())));
    });
    // The checksum is taken and the hash state freed whether or not the drain succeeded.
    header.checksum = checksumOf(header, XXH3_64bits_digest(hashing));
    XXH3_freeState(hashing);
    if (!drained)
        return saved(drained);
    // The header is rewritten in place now that count and checksum are final.
    if (Status written = out.writeAt(0, headerBytes()); !written)
        return saved(written);
    return saved(out.commit());
}

QString skippedLinesNotice(const ZoneIndexFacts& facts) {
    if (facts.skippedLines == 0)
        return {};
    QString notice =
        facts.skippedLines == 1
            ? QStringLiteral("1 line of the zone file %1 could not be read and was skipped")
                  .arg(QDir::toNativeSeparators(facts.zonePath))
            : QStringLiteral("%1 lines of the zone file %2 could not be read and were skipped")
                  .arg(facts.skippedLines)
                  .arg(QDir::toNativeSeparators(facts.zonePath));
    if (!facts.problems.isEmpty())
        notice += QStringLiteral(" (%1%2)").arg(
            facts.problems.join(QStringLiteral("; ")),
            facts.skippedLines > facts.problems.size() ? QStringLiteral("; …") : QString());
    return notice + u'.';
}

} // namespace nomispot
