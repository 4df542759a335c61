#pragma once

#include "nsd_server.h"

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace nomispot::test {

// A whole DNS tree on loopback (127.54.0.0/16, port 53), each level its own NSD, as a resolver
// or a direct check finds it from the root hints file it writes:
//   the root            127.54.0.1, delegating
//   com, net            127.54.1.1 and .2 (one server, glue in the root; net's servers are
//                       com's names)
//   org                 127.54.2.1, glueless: its server's name is under com
//   uk                  127.54.3.1, delegating co.uk (127.54.3.2); org.uk is part of uk
//   wild                127.54.4.1, a wildcard at its apex: every name exists
//   rrl                 127.54.5.1, response-rate limiting (20 a second, every second answer
//                       over it slipped as truncated)
//   lame                two servers: nothing listens at one, the other does not serve it
//   refuse              one server that does not serve it (REFUSED)
//   hosted zones        127.54.7.1 (ns.registrar.com), each zone delegated to it there, as a
//                       registered name's own servers
// records adds zone lines to a zone ("com" -> "taken NS ns.taken.com.\n...").
class DnsHierarchy {
public:
    explicit DnsHierarchy(const QMap<QString, QString>& records = {},
                          const QStringList& hostedZones = {});
    ~DnsHierarchy();

    bool start();
    QString skipReason() const { return m_skipReason; }
    bool failed() const { return m_failed; }
    // The root hints file naming the root server.
    QString rootHintsPath() const;
    static QString rootAddress() { return QStringLiteral("127.54.0.1"); }

private:
    QMap<QString, QString> m_records;
    QStringList m_hosted;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<NsdServer>> m_servers;
    QString m_skipReason;
    bool m_failed = false;
};

} // namespace nomispot::test
