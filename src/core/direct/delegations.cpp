/*
 * Finds and reads the root servers' addresses from a root hints file, and keeps found delegations
 * in a line-based cache file between runs. rootHintsPath picks the file and readRootHints parses
 * its master-file lines into root server addresses, IPv4 first. DelegationCache::load fills an
 * in-memory list from the cache file and drops lines that are expired, too far ahead or damaged.
 * find and add work on that list, and add marks it changed. save writes the entries that are still
 * fresh back to the path given to load.
 */
#include "direct/delegations.h"

#include "app_dirs.h"
#include "files/file_access.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <optional>

namespace nomispot {

namespace {

// The first line of a cache file must equal this text exactly, or load returns an empty cache; a
// change of the line format needs a new header text.
constexpr auto kCacheHeader = "nomispot delegations 1";
// A root hints file is a few kilobytes; a delegation line about a hundred bytes.
constexpr qint64 kLargestHintsFile = 1024 * 1024;
constexpr qint64 kLargestCacheFile = 8 * 1024 * 1024;

// Names are compared in lower case without the final dot: "A.ROOT-SERVERS.NET." becomes
// "a.root-servers.net", and the root's "." becomes the empty name, which is how root NS records
// are recognised below.
QByteArray withoutFinalDot(QByteArray name) {
    if (name.endsWith('.'))
        name.chop(1);
    return name.toLower();
}

} // namespace

QString rootHintsPath(const QString& dataDir) {
    // A non-empty variable is used as it stands, even if no file is there; the read then fails
    // naming that path.
    if (const QString env = qEnvironmentVariable(kRootHintsEnv); !env.isEmpty())
        return env;
    if (QFileInfo::exists(QString::fromLatin1(kSystemRootHints)))
        return QString::fromLatin1(kSystemRootHints);
    return dataDir + QStringLiteral("/root.hints");
}

Result<std::vector<QHostAddress>> readRootHints(const QString& path) {
    // A file the user or the system names: links are followed.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("Cannot read the root servers' addresses from %1: %2")
                           .arg(path, file.errorString())};
    // A file over the limit is refused before anything is read, and the read itself is capped at
    // the same size.
    const std::optional<QByteArray> bytes = file.size() <= kLargestHintsFile
                                                ? std::optional(file.read(kLargestHintsFile))
                                                : std::nullopt;
    if (!bytes)
        return Failure{QStringLiteral("Cannot read the root servers' addresses from %1: it is "
                                      "far larger than a root hints file")
                           .arg(path)};
    // The root's servers, then their addresses: "." NS name; name A address.
    QSet<QByteArray> rootServers;
    std::vector<std::pair<QByteArray, QHostAddress>> addresses;
    // The text after ';' is cut, then simplified() turns each run of whitespace into one space, so
    // tabs and repeated spaces split like a single space.
    for (QByteArray line : bytes->split('\n')) {
        if (const qsizetype comment = line.indexOf(';'); comment >= 0)
            line.truncate(comment);
        QList<QByteArray> fields = line.simplified().split(' ');
        // owner [ttl] [class] type data
        if (fields.size() < 3)
            continue;
        // The owner is taken off, then fields are dropped from the front until two remain, so the
        // optional TTL and class fall away: ". 3600000 NS A.ROOT-SERVERS.NET." leaves owner "" and
        // the fields NS and A.ROOT-SERVERS.NET.
        const QByteArray owner = withoutFinalDot(fields.front());
        fields.removeFirst();
        while (fields.size() > 2)
            fields.removeFirst();
        const QByteArray type = fields[0].toUpper();
        // NS records count only when their owner is the root; NS records for any other owner are
        // ignored.
        if (type == "NS" && owner.isEmpty()) {
            rootServers.insert(withoutFinalDot(fields[1]));
        } else if (type == "A" || type == "AAAA") {
            const QHostAddress address(QString::fromLatin1(fields[1]));
            const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
            // An address is kept only if it parses and its family matches the record type, so an A
            // record holding IPv6 text is dropped.
            if (!address.isNull() && v4 == (type == "A"))
                addresses.emplace_back(owner, address);
        }
    }
    // Addresses are matched against the root's NS names only after the whole file is read, so the
    // order of NS and address lines does not matter; addresses of hosts the root does not name are
    // left out.
    std::vector<QHostAddress> servers;
    for (const auto& [owner, address] : addresses)
        if (rootServers.contains(owner))
            servers.push_back(address);
    if (servers.empty())
        return Failure{QStringLiteral("Cannot read the root servers' addresses from %1: it names "
                                      "no root server with an address")
                           .arg(path)};
    // stable_partition moves IPv4 addresses ahead of the rest while keeping the file's order
    // within each family.
    std::stable_partition(servers.begin(), servers.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    return servers;
}

// An empty path gives an empty cache that save leaves alone. A failed read or a wrong header gives
// an empty cache that keeps its path, so a later save overwrites the file.
DelegationCache DelegationCache::load(const QString& path, const QDateTime& now) {
    DelegationCache cache;
    cache.m_path = path;
    if (path.isEmpty())
        return cache;
    const Result<QByteArray, FileReadError> bytes = readOwnFile(path, kLargestCacheFile);
    if (!bytes)
        return cache;
    const QList<QByteArray> lines = bytes->split('\n');
    if (lines.isEmpty() || lines.front() != kCacheHeader)
        return cache;
    // suffix TAB zone TAB expiry (seconds since 1970, UTC) TAB address,address...
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        if (fields.size() != 4)
            continue;
        bool ok = false;
        // A line is kept only if its expiry is after now and at most kLongestDelegationSeconds
        // ahead: with now at 1000 s and a day of 86400 s, expiries from 1001 to 87400 are kept.
        const qint64 expires = fields[2].toLongLong(&ok);
        if (!ok || expires <= now.toSecsSinceEpoch() ||
            expires > now.toSecsSinceEpoch() + kLongestDelegationSeconds)
            continue;
        Delegation d{QString::fromLatin1(fields[0]),
                     QString::fromLatin1(fields[1]),
                     {},
                     QDateTime::fromSecsSinceEpoch(expires, Qt::UTC)};
        // Addresses that do not parse are skipped; a line left with no address or an empty suffix
        // is dropped. A suffix that appears twice is kept twice, and find returns the first.
        for (const QByteArray& text : fields[3].split(','))
            if (const QHostAddress address(QString::fromLatin1(text)); !address.isNull())
                d.servers.push_back(address);
        if (!d.suffix.isEmpty() && !d.servers.empty())
            cache.m_entries.push_back(std::move(d));
    }
    return cache;
}

// The search is linear and case-sensitive, so the suffix must be given in the lower case it is
// stored in.
const Delegation* DelegationCache::find(const QString& suffix) const {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Delegation& d) { return d.suffix == suffix; });
    return it == m_entries.end() ? nullptr : &*it;
}

// Every entry for the same suffix is removed first, so after add the suffix appears exactly once.
void DelegationCache::add(Delegation delegation) {
    std::erase_if(m_entries, [&](const Delegation& d) { return d.suffix == delegation.suffix; });
    m_entries.push_back(std::move(delegation));
    m_changed = true;
}

// Expiry is checked here and in load only; find returns an entry whether or not it has expired
// since.
Status DelegationCache::save(const QDateTime& now) const {
    if (m_path.isEmpty())
        return Done{};
    QByteArray text = kCacheHeader;
    text += '\n';
    for (const Delegation& d : m_entries) {
        if (d.expires <= now)
            continue;
        QStringList servers;
        for (const QHostAddress& address : d.servers)
            servers << address.toString();
        // The fields and their order match what load parses: suffix, zone, expiry in seconds since
        // 1970, and the addresses joined by commas.
        text += d.suffix.toLatin1() + '\t' + d.zone.toLatin1() + '\t' +
                QByteArray::number(d.expires.toSecsSinceEpoch()) + '\t' +
                servers.join(u',').toLatin1() + '\n';
    }
    return writeOwnFile(m_path, {text});
}

} // namespace nomispot
