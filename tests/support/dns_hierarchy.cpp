/*
 * Builds a small DNS tree for tests out of NSD servers on loopback addresses. There is a root
 * server, servers for com and net, org, uk, co.uk, wild and rrl, and optionally one hosting
 * server. start() writes a root-hints file that points at the root server, then starts one
 * NsdServer per level in order. The first server that fails stops the start and records why. Extra
 * records the caller supplies are appended to the zone text by zone name. The servers live in
 * m_servers and are destroyed with the hierarchy.
 */
#include "dns_hierarchy.h"

namespace nomispot::test {

// records maps a zone name to text appended to that zone. Each name in hostedZones becomes a zone
// on the hosting server.
DnsHierarchy::DnsHierarchy(const QMap<QString, QString>& records, const QStringList& hostedZones)
    : m_records(records), m_hosted(hostedZones) {}

DnsHierarchy::~DnsHierarchy() = default;

// The file lives in m_dir, so the path is only good while this object lives.
QString DnsHierarchy::rootHintsPath() const {
    return m_dir.path() + QStringLiteral("/root.hints");
}

bool DnsHierarchy::start() {
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary directory");
        return false;
    }
    // The hints give a single root server at rootAddress(), so a resolver given this file starts
    // its walk at the test root.
    writeTextFile(rootHintsPath(), QStringLiteral(";; the test root\n"
                                                  ".  3600000  NS  a.root-servers.test.\n"
                                                  "a.root-servers.test.  3600000  A  %1\n")
                                       .arg(rootAddress()));
    // QMap::value gives an empty string for a zone with no extra records, so such a zone keeps
    // only its built-in text.
    const auto with = [this](const QString& zone, const QString& text) {
        return text + m_records.value(zone);
    };
    struct Level {
        QString address;
        QMap<QString, QString> zones;
        NsdServer::Options options;
    };
    // The root delegates org to a name under com without glue, so reaching org needs an answer
    // from com's server, which holds the A record for that name. The lame zone names two servers,
    // and the second uses the com server's address, which serves no lame zone.
    std::vector<Level> levels{
        {rootAddress(),
         {{QStringLiteral("."),
           with(QStringLiteral("."),
                QStringLiteral("@ NS a.root-servers.test.\n"
                               "a.root-servers.test. A 127.54.0.1\n"
                               "com NS ns.com.\ncom NS ns2.com.\n"
                               "ns.com A 127.54.1.1\nns2.com A 127.54.1.2\n"
                               "net NS ns.com.\nnet NS ns2.com.\n"
                               "org NS ns.org-servers.com.\n"
                               "uk NS ns.uk.\nns.uk A 127.54.3.1\n"
                               "wild NS ns.wild.\nns.wild A 127.54.4.1\n"
                               "rrl NS ns.rrl.\nns.rrl A 127.54.5.1\n"
                               "lame NS ns.lame.\nns.lame A 127.54.6.1\n"
                               "lame NS ns2.lame.\nns2.lame A 127.54.1.1\n"
                               "refuse NS ns.refuse.\nns.refuse A 127.54.1.2\n"))}},
         {{}, {}, false}},
        {QStringLiteral("127.54.1.1"),
         {{QStringLiteral("com"),
           with(QStringLiteral("com"),
                QStringLiteral("@ NS ns.com.\n@ NS ns2.com.\nns A 127.54.1.1\nns2 A 127.54.1.2\n"
                               "ns.org-servers A 127.54.2.1\nns.registrar A 127.54.7.1\n"))},
          {QStringLiteral("net"),
           with(QStringLiteral("net"), QStringLiteral("@ NS ns.com.\n@ NS ns2.com.\n"))}},
         {{QStringLiteral("127.54.1.2")}, {}, false}},
        {QStringLiteral("127.54.2.1"),
         {{QStringLiteral("org"),
           with(QStringLiteral("org"), QStringLiteral("@ NS ns.org-servers.com.\n"))}},
         {{}, {}, false}},
        {QStringLiteral("127.54.3.1"),
         {{QStringLiteral("uk"),
           with(QStringLiteral("uk"), QStringLiteral("@ NS ns.uk.\nns A 127.54.3.1\n"
                                                     "co NS ns.co.uk.\nns.co A 127.54.3.2\n"))}},
         {{}, {}, false}},
        {QStringLiteral("127.54.3.2"),
         {{QStringLiteral("co.uk"),
           with(QStringLiteral("co.uk"), QStringLiteral("@ NS ns.co.uk.\n"))}},
         {{}, {}, false}},
        {QStringLiteral("127.54.4.1"),
         {{QStringLiteral("wild"),
           with(QStringLiteral("wild"), QStringLiteral("@ NS ns.wild.\nns A 127.54.4.1\n"
                                                       "* A 192.0.2.80\n"))}},
         {{}, {}, false}},
        {QStringLiteral("127.54.5.1"),
         {{QStringLiteral("rrl"),
           with(QStringLiteral("rrl"), QStringLiteral("@ NS ns.rrl.\nns A 127.54.5.1\n"))}},
         {{},
          {QStringLiteral("rrl-ratelimit: 20"), QStringLiteral("rrl-slip: 2"),
           QStringLiteral("rrl-ipv4-prefix-length: 24")},
          false}},
    };
    // Each hosted zone gets just an NS record naming ns.registrar.com, whose A record is in the
    // com zone.
    if (!m_hosted.isEmpty()) {
        Level hosting{QStringLiteral("127.54.7.1"), {}, {{}, {}, false}};
        for (const QString& zone : m_hosted)
            hosting.zones.insert(zone, QStringLiteral("@ NS ns.registrar.com.\n"));
        levels.push_back(hosting);
    }
    for (const Level& level : levels) {
        // The server is stored before start(), so a server that failed is still kept and destroyed
        // with the others.
        auto& server = m_servers.emplace_back(
            std::make_unique<NsdServer>(level.address, level.zones, level.options));
        if (!server->start()) {
            m_skipReason = server->skipReason();
            m_failed = server->failed();
            return false;
        }
    }
    return true;
}

} // namespace nomispot::test
