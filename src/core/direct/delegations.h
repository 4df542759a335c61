#pragma once

#include "result.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <vector>

namespace nomispot {

// Names another root hints file than the system's (tests use their own root).
inline constexpr auto kRootHintsEnv = "NOMISPOT_ROOT_HINTS";
// The system's copy of IANA's root hints (Debian's dns-root-data).
inline constexpr auto kSystemRootHints = "/usr/share/dns/root.hints";
// Delegations are kept at most this long, whatever their TTL.
inline constexpr qint64 kLongestDelegationSeconds = 24 * 60 * 60;

// The root hints file to read: NOMISPOT_ROOT_HINTS, else the system's, else the copy among the
// program's data files (dataDir).
QString rootHintsPath(const QString& dataDir);

// The root servers' addresses in a root hints file (master file format: the A and AAAA records
// of the servers the root's NS records name), IPv4 first. Fails naming the file when it cannot be
// read or holds no address.
Result<std::vector<QHostAddress>> readRootHints(const QString& path);

// Where the names directly under a suffix are answered: the zone holding them and its servers.
struct Delegation {
    QString suffix; // as asked, lower case, no final dot ("co.uk")
    QString zone;   // the zone cut at or above the suffix ("co.uk", or "uk" where none is between)
    std::vector<QHostAddress> servers;
    QDateTime expires; // UTC
};

// Delegations found earlier, kept in a file of the cache folder until they expire.
class DelegationCache {
public:
    DelegationCache() = default;
    // What path holds that is still fresh at now; a missing or damaged file gives nothing.
    static DelegationCache load(const QString& path, const QDateTime& now);

    const Delegation* find(const QString& suffix) const;
    void add(Delegation delegation);
    // Writes the fresh entries to the file given to load(); nothing to do without a path.
    Status save(const QDateTime& now) const;
    bool changed() const { return m_changed; }

private:
    QString m_path;
    std::vector<Delegation> m_entries;
    bool m_changed = false;
};

} // namespace nomispot
