/*
 * Finds the servers that answer with authority for a name by walking down from the deepest cached
 * zone above it. It asks that zone's servers through the shared client and follows referrals until
 * one answers with authority. A walk's state lives in a shared Walk that every answer callback
 * holds, so step and answered alternate until the walk's done is called. A referral without glue
 * starts nested walks for its server names' A records, and their nesting depth is bounded. Zones
 * learned on the way are cached with a capped lifetime, so later walks can begin lower in the
 * tree.
 */
#include "direct/delegation_finder.h"

#include <QMetaObject>
#include <algorithm>

namespace nomispot {

namespace {

// Referrals followed for one name, and look-ups of server names nested in one another: real
// delegations need a handful.
constexpr int kMostReferrals = 16;
constexpr int kMostDepth = 4;
// Server names looked up for a referral without glue, one after the other until one has an
// address.
constexpr std::size_t kMostHostsLookedUp = 4;

// The root's wire form is a single zero-length label, and it is also the key of the cache's root
// entry.
const QByteArray kRoot(1, '\0');

// A name that fails to encode gives an empty array, and walk reports that as not a name.
QByteArray wireOf(const QString& name) {
    if (name.isEmpty())
        return kRoot;
    return EncodeName(name.toLower()).value_or(QByteArray());
}

// Servers of one family: the IPv4 addresses where a zone has any (an IPv6 address is often
// unreachable from a desktop), else all.
std::vector<QHostAddress> reachable(std::vector<QHostAddress> addresses) {
    const bool anyV4 = std::any_of(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
        return a.protocol() == QAbstractSocket::IPv4Protocol;
    });
    if (anyV4)
        std::erase_if(addresses, [](const QHostAddress& a) {
            return a.protocol() != QAbstractSocket::IPv4Protocol;
        });
    return addresses;
}

} // namespace

// One walk's progress, shared by the callbacks of its questions. It holds the zone reached and its
// servers, how many of those were tried since entering that zone, and how many referrals were
// followed.
struct DelegationFinder::Walk {
    QString name;
    std::uint16_t type = 0;
    QByteArray wire;
    int depth = 0;
    QByteArray zone;
    std::vector<int> servers;
    std::uint32_t ttl = kLongestDelegationSeconds;
    std::size_t tried = 0;
    unsigned start = 0;
    int referrals = 0;
    WalkDone done;
};

DelegationFinder::DelegationFinder(AuthoritativeClient& client, std::vector<QHostAddress> roots)
    : m_client(client) {
    // The root entry has an invalid expiry, which walk takes as never expiring, so any walk can
    // fall back to the root servers.
    m_zones.insert(kRoot, {serverIndexes(reachable(std::move(roots))), QDateTime(),
                           kLongestDelegationSeconds});
}

std::vector<int> DelegationFinder::serverIndexes(const std::vector<QHostAddress>& addresses) {
    std::vector<int> servers;
    // Duplicate addresses, or addresses the client maps to one server, give a single index, kept
    // in first-seen order.
    for (const QHostAddress& address : addresses)
        if (const int server = m_client.server(address);
            std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(server);
    return servers;
}

void DelegationFinder::keepZone(const QByteArray& zone, const std::vector<int>& servers,
                                std::uint32_t ttl) {
    // The root entry is never replaced, and a zone with no servers would leave later walks nothing
    // to ask.
    if (zone == kRoot || servers.empty())
        return;
    ttl = std::min<std::uint32_t>(ttl, kLongestDelegationSeconds);
    m_zones.insert(zone, {servers, QDateTime::currentDateTimeUtc().addSecs(ttl), ttl});
}

void DelegationFinder::find(const QString& suffix, Done done) {
    // Asks for the suffix's NS records. The walk stops at the zone whose server answered with
    // authority, which may be a parent of the suffix.
    walk(suffix, kTypeNs, 0, [this, suffix, done = std::move(done)](Outcome outcome) {
        const auto finish = [suffix, done](const QByteArray& zone, const std::vector<int>& servers,
                                           std::uint32_t ttl, AuthoritativeClient& client) {
            Delegation d{suffix,
                         nameText(zone),
                         {},
                         QDateTime::currentDateTimeUtc().addSecs(
                             std::min<std::uint32_t>(ttl, kLongestDelegationSeconds))};
            for (const int server : servers)
                d.servers.push_back(client.address(server));
            done(d);
        };
        if (!outcome.found) {
            done(DelegationFailure{outcome.nameError, outcome.why});
            return;
        }
        // The suffix is a zone of its own when the answer holds its NS records.
        const Sections sections = ReadSections(outcome.answer.datagram);
        const QByteArray wire = wireOf(suffix);
        std::vector<QByteArray> targets;
        std::uint32_t ttl = outcome.ttl;
        for (const Record& r : sections.answer)
            if (r.type == kTypeNs && r.owner == wire) {
                targets.push_back(r.target);
                ttl = std::min(ttl, r.ttl);
            }
        // If the suffix has no NS records in the answer, or the walk already stopped at the suffix
        // itself, then the walk's zone and servers are the delegation.
        if (targets.empty() || wire == outcome.zone) {
            finish(outcome.zone, outcome.servers, ttl, m_client);
            return;
        }
        // The NS targets are resolved from glue in the answer's additional section, or else by
        // walks of their own starting at depth 0.
        serversOf(targets, sections, 0,
                  [this, outcome, wire, ttl, finish](std::vector<int> servers) {
                      // The servers that answered for it with authority do, at least.
                      if (servers.empty())
                          servers = outcome.servers;
                      keepZone(wire, servers, ttl);
                      finish(wire, servers, ttl, m_client);
                  });
    });
}

void DelegationFinder::walk(const QString& name, std::uint16_t type, int depth, WalkDone done) {
    auto w = std::make_shared<Walk>();
    w->name = name;
    w->type = type;
    w->wire = wireOf(name);
    w->depth = depth;
    w->done = std::move(done);
    // start offsets which of a zone's servers is asked first, so successive walks spread over
    // them.
    w->start = m_spread++;
    // From the deepest zone known above the name.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Tries the whole name, then each parent by skipping one label. For 3www7example3com0 the
    // offsets are 0, 4, 12 and 16, the last being the root byte. The deepest unexpired zone wins.
    for (qsizetype at = 0; at < w->wire.size(); at += 1 + static_cast<std::uint8_t>(w->wire[at])) {
        const auto it = m_zones.constFind(w->wire.mid(at));
        if (it != m_zones.cend() && (!it->expires.isValid() || it->expires > now)) {
            w->zone = it.key();
            w->servers = it->servers;
            w->ttl = it->ttl;
            break;
        }
    }
    // Without a match, the walk starts from the root servers.
    if (w->zone.isEmpty()) {
        w->zone = kRoot;
        w->servers = m_zones.value(kRoot).servers;
    }
    // A name that did not encode fails from the event loop like every other outcome, so done never
    // runs inside walk's own caller.
    if (w->wire.isEmpty()) {
        QMetaObject::invokeMethod(
            &m_client,
            [w] {
                w->done(Outcome{false, false, {}, {}, 0, {}, QStringLiteral("not a name")});
            },
            Qt::QueuedConnection);
        return;
    }
    step(w);
}

void DelegationFinder::step(const std::shared_ptr<Walk>& w) {
    // This case applies only to NS questions at or below the zone; an A look-up of a server name
    // still fails in the next branch.
    if (w->tried >= w->servers.size() && w->zone != kRoot && w->type == kTypeNs &&
        isAtOrBelow(w->wire, w->zone)) {
        // The parent's referral named these servers and none answers for the zone (a lame
        // delegation): they are its servers all the same, and its names are asked of them, so
        // that each says what they answered.
        Outcome outcome;
        outcome.found = true;
        outcome.zone = w->zone;
        outcome.servers = w->servers;
        outcome.ttl = w->ttl;
        QMetaObject::invokeMethod(
            &m_client, [w, outcome] { w->done(outcome); }, Qt::QueuedConnection);
        return;
    }
    if (w->tried >= w->servers.size()) {
        const QString zone =
            w->zone == kRoot ? QStringLiteral("the root") : u'.' + nameText(w->zone);
        Outcome outcome;
        outcome.why = QStringLiteral("no server of %1 answers about %2").arg(zone, w->name);
        // Reported from the event loop, as every outcome.
        QMetaObject::invokeMethod(
            &m_client, [w, outcome] { w->done(outcome); }, Qt::QueuedConnection);
        return;
    }
    // Servers are tried in turn from the walk's start. With start 5 and three servers, the indexes
    // are 2, then 0, then 1.
    const int server = w->servers[(w->start + w->tried) % w->servers.size()];
    ++w->tried;
    m_client.ask(server, w->name, w->type,
                 [this, w](const ServerAnswer& answer) { answered(w, answer); });
}

void DelegationFinder::answered(const std::shared_ptr<Walk>& w, const ServerAnswer& answer) {
    // Silence, once the client gave up on the question, moves on to the zone's next server.
    if (answer.kind != ServerAnswer::Kind::Reply) {
        step(w);
        return;
    }
    const Reply& reply = answer.reply;
    // A NOERROR or NXDOMAIN answer with authority ends the walk. Any other rcode, even with
    // authority, is not a referral and falls to the next server.
    if (reply.authoritative && (reply.rcode == kRcodeNoError || reply.rcode == kRcodeNameError)) {
        Outcome outcome;
        outcome.found = reply.rcode == kRcodeNoError;
        outcome.nameError = reply.rcode == kRcodeNameError;
        outcome.zone = w->zone;
        outcome.servers = w->servers;
        outcome.ttl = w->ttl;
        outcome.answer = answer;
        if (outcome.nameError)
            outcome.why = QStringLiteral("it does not exist");
        w->done(std::move(outcome));
        return;
    }
    // A referral down towards the name: its servers are asked next.
    const bool referral = !reply.authoritative && reply.rcode == kRcodeNoError &&
                          !reply.referral.isEmpty() && reply.referral != w->zone &&
                          isAtOrBelow(reply.referral, w->zone) &&
                          isAtOrBelow(w->wire, reply.referral);
    // The increment runs only for a valid referral, so a walk follows at most sixteen. The
    // seventeenth is treated like a lame answer.
    if (!referral || ++w->referrals > kMostReferrals) {
        step(w); // lame, refused, failed: the zone's next server
        return;
    }
    const Sections sections = ReadSections(answer.datagram);
    std::vector<QByteArray> targets;
    // The delegation lasts as long as its shortest NS record, never longer than
    // kLongestDelegationSeconds.
    std::uint32_t ttl = kLongestDelegationSeconds;
    for (const Record& r : sections.authority)
        if (r.type == kTypeNs && r.owner == reply.referral) {
            targets.push_back(r.target);
            ttl = std::min(ttl, r.ttl);
        }
    serversOf(targets, sections, w->depth,
              [this, w, zone = reply.referral, ttl](std::vector<int> servers) {
                  if (servers.empty()) {
                      step(w); // a referral to servers without addresses: ask another
                      return;
                  }
                  // The referred zone is cached and becomes the walk's zone. tried restarts at
                  // zero so that each of its servers gets a turn.
                  keepZone(zone, servers, ttl);
                  w->zone = zone;
                  w->servers = std::move(servers);
                  w->ttl = ttl;
                  w->tried = 0;
                  step(w);
              });
}

void DelegationFinder::serversOf(const std::vector<QByteArray>& targets, const Sections& sections,
                                 int depth, std::function<void(std::vector<int>)> done) {
    // Glue counts only when it is an address record owned by one of the referral's own server
    // names, with a usable address.
    std::vector<QHostAddress> glue;
    for (const Record& r : sections.additional)
        if ((r.type == kTypeA || r.type == kTypeAaaa) && !r.address.isNull() &&
            std::find(targets.begin(), targets.end(), r.owner) != targets.end())
            glue.push_back(r.address);
    if (!glue.empty()) {
        done(serverIndexes(reachable(std::move(glue))));
        return;
    }
    // A nested look-up goes one level deeper than the walk that needs it, which bounds chains of
    // glueless referrals.
    lookUpHosts(targets, depth + 1, std::move(done));
}

void DelegationFinder::lookUpHosts(std::vector<QByteArray> hosts, int depth,
                                   std::function<void(std::vector<int>)> done) {
    // An empty list, or nesting past kMostDepth, yields no servers, and the caller then tries
    // another server or falls back.
    if (hosts.empty() || depth > kMostDepth) {
        done({});
        return;
    }
    if (hosts.size() > kMostHostsLookedUp)
        hosts.resize(kMostHostsLookedUp);
    // Host names are looked up one after another. The rest ride along in the callback and are
    // tried only if this one yields no A address.
    const QByteArray host = hosts.front();
    hosts.erase(hosts.begin());
    walk(nameText(host), kTypeA, depth,
         [this, host, hosts, depth, done = std::move(done)](Outcome outcome) mutable {
             std::vector<QHostAddress> addresses;
             // Only A records owned by the host itself count, so a server name with IPv6 addresses
             // alone gives no server here.
             if (outcome.found)
                 for (const Record& r : ReadSections(outcome.answer.datagram).answer)
                     if (r.type == kTypeA && r.owner == host && !r.address.isNull())
                         addresses.push_back(r.address);
             if (!addresses.empty())
                 done(serverIndexes(addresses));
             else
                 lookUpHosts(std::move(hosts), depth, std::move(done));
         });
}

} // namespace nomispot
