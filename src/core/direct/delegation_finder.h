#pragma once

#include "direct/authoritative_client.h"
#include "direct/delegations.h"
#include "direct/reply_sections.h"

#include <QDateTime>
#include <QHash>
#include <functional>
#include <memory>

namespace nomispot {

// Why a suffix's servers were not found.
struct DelegationFailure {
    bool noSuchSuffix = false; // its parent's servers say it does not exist
    QString why;               // otherwise: which servers failed
};

using DelegationResult = Result<Delegation, DelegationFailure>;

// Finds where the names under a suffix are answered by asking from the root down without
// recursion: each referral's servers (their glue, or their names looked up the same way) are
// asked next, until a server answers for the suffix with authority. The zones passed on the way
// are kept for their TTL (at most a day), so that co.uk after uk asks only uk's servers.
class DelegationFinder {
public:
    using Done = std::function<void(const DelegationResult&)>;

    DelegationFinder(AuthoritativeClient& client, std::vector<QHostAddress> roots);

    // Looks suffix up ("co.uk", lower case); done follows from the event loop.
    void find(const QString& suffix, Done done);

private:
    struct Walk;
    struct Outcome {
        bool found = false;
        bool nameError = false;
        QByteArray zone;
        std::vector<int> servers;
        std::uint32_t ttl = 0;
        ServerAnswer answer;
        QString why;
    };
    using WalkDone = std::function<void(Outcome)>;
    struct ZoneServers {
        std::vector<int> servers;
        QDateTime expires;
        std::uint32_t ttl = 0;
    };

    void walk(const QString& name, std::uint16_t type, int depth, WalkDone done);
    void step(const std::shared_ptr<Walk>& walk);
    void answered(const std::shared_ptr<Walk>& walk, const ServerAnswer& answer);
    // The addresses of the servers named targets: glue from the reply, else looked up.
    void serversOf(const std::vector<QByteArray>& targets, const Sections& sections, int depth,
                   std::function<void(std::vector<int>)> done);
    void lookUpHosts(std::vector<QByteArray> hosts, int depth,
                     std::function<void(std::vector<int>)> done);
    void keepZone(const QByteArray& zone, const std::vector<int>& servers, std::uint32_t ttl);
    std::vector<int> serverIndexes(const std::vector<QHostAddress>& addresses);

    AuthoritativeClient& m_client;
    QHash<QByteArray, ZoneServers> m_zones; // "" is the root
    unsigned m_spread = 0;                  // walks start at different servers
};

} // namespace nomispot
