/*
 * Writes an NSD configuration and one zone file per zone into the server's own temporary
 * directory, then runs nsd in the foreground through ServerProcess, which checks that the server
 * answers for a probe name. A missing nsd program or an unwritable directory only sets skipReason,
 * while a server that was started but did not come up also sets failed. The process is stopped
 * when the object is destroyed.
 */
#include "nsd_server.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace nomispot::test {

NsdServer::NsdServer(const QString& address, const QMap<QString, QString>& zones)
    : NsdServer(address, zones, Options{}) {}

NsdServer::NsdServer(const QString& address, const QMap<QString, QString>& zones, Options options)
    : m_address(address), m_zones(zones), m_options(std::move(options)) {}

NsdServer::~NsdServer() {
    stop();
}

// Each value holds only the records below the apex: start adds the SOA and, by default, the apex
// NS. uk delegates co and org to ns.uk., whose address is kept in uk itself.
QMap<QString, QString> NsdServer::standardZones() {
    return {
        {QStringLiteral("com"), QStringLiteral("taken A 192.0.2.1\nTaken2 A 192.0.2.2\n")},
        {QStringLiteral("net"), QStringLiteral("taken A 192.0.2.3\n")},
        {QStringLiteral("uk"), QStringLiteral("co NS ns.uk.\norg NS ns.uk.\nns A 192.0.2.9\n")},
        {QStringLiteral("co.uk"), QStringLiteral("taken A 192.0.2.4\n")},
        {QStringLiteral("org.uk"), QStringLiteral("free A 192.0.2.5\n")},
    };
}

bool NsdServer::start() {
    const Result<QString> program = serverProgram(QStringLiteral("nsd"));
    if (!program) {
        m_skipReason = program.error().message;
        return false;
    }
    const QString& nsd = *program;
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary directory");
        return false;
    }
    const QString dir = m_dir.path();
    QString conf = QStringLiteral("server:\n"
                                  "  ip-address: %1@53\n"
                                  "  port: 53\n"
                                  "  username: \"\"\n"
                                  "  chroot: \"\"\n"
                                  "  zonesdir: \"%2\"\n"
                                  "  database: \"\"\n"
                                  "  pidfile: \"%2/nsd.pid\"\n"
                                  "  xfrdfile: \"%2/xfrd.state\"\n"
                                  "  zonelistfile: \"%2/zone.list\"\n"
                                  "  xfrdir: \"%2\"\n"
                                  "  logfile: \"%2/nsd.log\"\n"
                                  "  server-count: 1\n"
                                  "  verbosity: 1\n"
                                  "  reuseport: no\n")
                       .arg(m_address, dir);
    for (const QString& address : m_options.moreAddresses)
        conf += QStringLiteral("  ip-address: %1@53\n").arg(address);
    // Rate limiting is off unless the caller passes a line starting with "rrl-", such as
    // rrl-ratelimit: 20.
    if (!std::any_of(m_options.serverLines.cbegin(), m_options.serverLines.cend(),
                     [](const QString& line) { return line.startsWith(u"rrl-"); }))
        conf += QStringLiteral("  rrl-ratelimit: 0\n");
    for (const QString& line : m_options.serverLines)
        conf += QStringLiteral("  ") + line + u'\n';
    conf += QStringLiteral("remote-control:\n  control-enable: no\n");
    // For "co.uk" the origin is "co.uk.", the file is co.uk.zone and the SOA names ns.co.uk.; for
    // "." the origin stays ".", the file is root.zone and the SOA names ns.
    for (auto it = m_zones.cbegin(); it != m_zones.cend(); ++it) {
        const QString& zone = it.key();
        // "." is the root zone: its names end in the root alone.
        const QString origin = zone == u"." ? zone : zone + u'.';
        // Only the file name goes in the config, because nsd looks for it under zonesdir, which is
        // the same directory.
        const QString file = QFileInfo(zoneFilePath(zone)).fileName();
        conf += QStringLiteral("zone:\n  name: \"%1\"\n  zonefile: \"%2\"\n").arg(origin, file);
        const QString below = zone == u"." ? QString() : origin;
        const QString text =
            QStringLiteral("$ORIGIN %1\n$TTL 60\n"
                           "@ SOA ns.%2 hostmaster.%2 1 3600 600 86400 60\n")
                .arg(origin, below) +
            (m_options.apexNs ? QStringLiteral("@ NS ns.%1\n").arg(below) : QString()) + it.value();
        // Zone files are written before nsd.conf, and any failed write stops start before nsd is
        // launched.
        if (!writeTextFile(dir + u'/' + file, text)) {
            m_skipReason = QStringLiteral("cannot write zone files");
            return false;
        }
    }
    const QString confPath = dir + QStringLiteral("/nsd.conf");
    if (!writeTextFile(confPath, conf)) {
        m_skipReason = QStringLiteral("cannot write nsd.conf");
        return false;
    }

    // QMap keeps its keys sorted, so the probe uses the first zone: {com, net} probes probe.com,
    // while "." sorts before letters, so a root probes the bare name probe.
    const QString zone = m_zones.firstKey();
    if (m_process.start(nsd, {QStringLiteral("-d"), QStringLiteral("-c"), confPath}, m_address,
                        zone == u"." ? QStringLiteral("probe") : QStringLiteral("probe.") + zone))
        return true;
    // The nsd log goes with the failure into the test output, because the cause of a start-up
    // failure is usually written there.
    qWarning("%s\n%s", qPrintable(m_process.failure()), qPrintable(log()));
    m_skipReason = m_process.failure();
    m_failed = true;
    return false;
}

void NsdServer::stop() {
    m_process.stop();
}

QString NsdServer::zoneFilePath(const QString& zone) const {
    return m_dir.path() + u'/' + (zone == u"." ? QStringLiteral("root") : zone) +
           QStringLiteral(".zone");
}

// Returns an empty string when the log cannot be opened, for example before start has written the
// configuration.
QString NsdServer::log() const {
    QFile f(m_dir.path() + QStringLiteral("/nsd.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace nomispot::test
