#include "direct/authoritative_client.h"

#include "engine/tcp_questions.h"

#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <algorithm>

namespace nomispot {

namespace {

constexpr quint16 kPort = 53;
// A server's interval never grows past this: a second a question.
constexpr qint64 kSlowestIntervalNs = 1'000'000'000;
// A slowed server's rate grows back by this many questions a second, and a tenth, per second
// of answers: slowly near where it was limited, faster far from it.
constexpr double kRateGainPerSecond = 10.0;
constexpr double kRateGainShare = 0.1;
// A loss, refusal or truncation cuts the rate to two thirds, at most once in a quarter second:
// a rate limiter's silence outlasts the burst that set it off.
constexpr qint64 kSlowdownNumerator = 2;
constexpr qint64 kSlowdownDenominator = 3;
constexpr qint64 kSlowdownHoldNs = 250'000'000;
// A question is late after four round trips, within these bounds; one second before the first.
constexpr qint64 kShortestTimeoutNs = 250'000'000;
constexpr qint64 kLongestTimeoutNs = 3'000'000'000;
constexpr qint64 kFirstTimeoutNs = 1'000'000'000;
// A server that answered within this time is alive: its silence is a loss or its rate limit.
constexpr qint64 kLatelyNs = 5'000'000'000;
// Sends a server may be behind its schedule after a stall: no larger burst follows one.
constexpr qint64 kMostCatchUp = 4;
// Questions one server may have in flight: a slow server is not flooded.
constexpr std::size_t kMostInFlight = 64;
// An EDNS answer of 1,232 bytes, with room to see one that is larger than announced.
constexpr qint64 kLargestDatagram = 4096;
constexpr int kMostReadsPerWakeUp = 4096;

} // namespace

AuthoritativeClient::AuthoritativeClient(QObject* parent)
    : QObject(parent), m_v4(this), m_v6(this), m_timer(this) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &AuthoritativeClient::tick);
    connect(&m_v4, &QUdpSocket::readyRead, this, [this] { readReplies(m_v4); });
    connect(&m_v6, &QUdpSocket::readyRead, this, [this] { readReplies(m_v6); });
    std::seed_seq seed{
        QRandomGenerator::system()->generate(), QRandomGenerator::system()->generate(),
        QRandomGenerator::system()->generate(), QRandomGenerator::system()->generate()};
    m_ids.seed(seed);
    m_clock.start();
}

AuthoritativeClient::~AuthoritativeClient() {
    close();
}

Status AuthoritativeClient::open() {
    if (m_open)
        return Done{};
    if (!m_v4.bind(QHostAddress::AnyIPv4, 0))
        return Failure{QStringLiteral("Cannot open a network socket: %1").arg(m_v4.errorString())};
    // Many answers may arrive between two turns of the event loop.
    m_v4.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    // Without IPv6 the servers' IPv6 addresses are simply not reached.
    if (m_v6.bind(QHostAddress::AnyIPv6, 0))
        m_v6.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1024 * 1024);
    m_open = true;
    m_heard = false;
    return Done{};
}

void AuthoritativeClient::close() {
    ++m_generation;
    m_open = false;
    m_timer.stop();
    m_v4.close();
    m_v6.close();
    for (Server& server : m_servers) {
        server.queue.clear();
        server.inFlight.clear();
        server.deadlines.clear();
        server.active = false;
        if (server.tcp)
            server.tcp->stop();
    }
    m_active.clear();
}

void AuthoritativeClient::setInterval(int ms) {
    m_baseIntervalNs = std::max<qint64>(ms, 1) * 1'000'000;
    for (Server& server : m_servers)
        server.intervalNs = m_baseIntervalNs;
}

int AuthoritativeClient::server(const QHostAddress& address) {
    if (const auto it = m_byAddress.constFind(address); it != m_byAddress.cend())
        return *it;
    const int index = static_cast<int>(m_servers.size());
    Server& server = m_servers.emplace_back();
    server.address = address;
    server.intervalNs = m_baseIntervalNs;
    m_byAddress.insert(address, index);
    return index;
}

void AuthoritativeClient::ask(int server, const QString& name, std::uint16_t type,
                              Callback callback) {
    m_servers[server].queue.push_back({name, type, std::move(callback)});
    activate(server);
    // The first question of an idle server goes at once, not at the next tick.
    sendDue(server, nowNs());
}

void AuthoritativeClient::activate(int server) {
    if (!m_open || m_servers[server].active)
        return;
    m_servers[server].active = true;
    m_active.push_back(server);
    if (!m_timer.isActive())
        m_timer.start();
}

void AuthoritativeClient::tick() {
    const unsigned generation = m_generation;
    const qint64 now = nowNs();
    // Callbacks may add servers and questions: indexes, not references, across them.
    for (std::size_t i = 0; i < m_active.size() && generation == m_generation; ++i) {
        expire(m_active[i], now);
        if (generation == m_generation)
            sendDue(m_active[i], now);
    }
    if (generation != m_generation)
        return;
    std::erase_if(m_active, [this](int index) {
        Server& server = m_servers[index];
        server.active = !server.queue.empty() || !server.inFlight.empty();
        return !server.active;
    });
    if (m_active.empty())
        m_timer.stop();
}

void AuthoritativeClient::sendDue(int index, qint64 now) {
    Server& server = m_servers[index];
    if (!m_open)
        return;
    server.nextSendNs = std::max(server.nextSendNs, now - kMostCatchUp * server.intervalNs);
    while (!server.queue.empty() && server.nextSendNs <= now &&
           server.inFlight.size() < kMostInFlight) {
        Question question = std::move(server.queue.front());
        server.queue.pop_front();
        std::uint16_t id = 0;
        do
            id = static_cast<std::uint16_t>(m_ids());
        while (server.inFlight.contains(id));
        const std::optional<QByteArray> query =
            BuildQuery(question.name, id, QueryStyle::Authoritative, question.type);
        server.nextSendNs += server.intervalNs;
        QUdpSocket& socket =
            server.address.protocol() == QAbstractSocket::IPv6Protocol ? m_v6 : m_v4;
        if (!query || socket.state() != QAbstractSocket::BoundState ||
            socket.writeDatagram(*query, server.address, kPort) != query->size()) {
            // Not a name, or no route there: given up at once, as silence.
            QMetaObject::invokeMethod(
                this,
                [callback = std::move(question.callback), generation = m_generation, this] {
                    if (generation == m_generation)
                        callback(ServerAnswer{});
                },
                Qt::QueuedConnection);
            continue;
        }
        ++m_sent;
        const qint64 deadline = now + timeoutNs(server);
        server.deadlines.emplace_back(id, deadline);
        server.inFlight.emplace(id, InFlight{std::move(question), now, deadline, false});
    }
}

void AuthoritativeClient::expire(int index, qint64 now) {
    const unsigned generation = m_generation;
    while (generation == m_generation) {
        Server& server = m_servers[index];
        if (server.deadlines.empty() || server.deadlines.front().second > now)
            return;
        const auto [id, deadline] = server.deadlines.front();
        server.deadlines.pop_front();
        const auto it = server.inFlight.find(id);
        if (it == server.inFlight.end())
            continue; // answered
        if (it->second.deadlineNs > deadline) {
            server.deadlines.emplace_back(id, it->second.deadlineNs); // asked again over TCP
            continue;
        }
        Callback callback = std::move(it->second.question.callback);
        ServerAnswer silence;
        const qint64 sent = it->second.sentNs;
        silence.serverAnswering = now - server.lastAnswerNs < kLatelyNs;
        server.inFlight.erase(it);
        slowDown(server, sent, now);
        callback(silence);
    }
}

qint64 AuthoritativeClient::timeoutNs(const Server& server) const {
    if (server.srttNs == 0)
        return kFirstTimeoutNs;
    return std::clamp(4 * server.srttNs, kShortestTimeoutNs, kLongestTimeoutNs);
}

void AuthoritativeClient::slowDown(Server& server, qint64 sentNs, qint64 now) {
    // Once per pace: losses of questions sent before the last slowdown were already heard.
    if (sentNs < server.lastSlowdownNs || now - server.lastSlowdownNs < kSlowdownHoldNs)
        return;
    server.lastSlowdownNs = now;
    server.intervalNs =
        std::min(server.intervalNs * kSlowdownDenominator / kSlowdownNumerator, kSlowestIntervalNs);
}

void AuthoritativeClient::speedUp(Server& server) {
    if (server.intervalNs <= m_baseIntervalNs)
        return;
    // One answer of the `rate` a second: its share of a second's growth.
    const double rate = 1e9 / static_cast<double>(server.intervalNs);
    const double faster = rate + (kRateGainPerSecond + kRateGainShare * rate) / rate;
    server.intervalNs = std::max(m_baseIntervalNs, static_cast<qint64>(1e9 / faster));
}

void AuthoritativeClient::readReplies(QUdpSocket& socket) {
    const unsigned generation = m_generation;
    char buffer[kLargestDatagram];
    for (int i = 0; i < kMostReadsPerWakeUp && generation == m_generation; ++i) {
        QHostAddress sender;
        quint16 port = 0;
        const qint64 size = socket.readDatagram(buffer, kLargestDatagram, &sender, &port);
        if (size < 0)
            return;
        if (sender.protocol() == QAbstractSocket::IPv6Protocol) {
            // An IPv4 server answering on a dual-stack socket.
            bool isV4 = false;
            const quint32 v4 = sender.toIPv4Address(&isV4);
            if (isV4)
                sender = QHostAddress(v4);
        }
        const auto it = m_byAddress.constFind(sender);
        if (port != kPort || it == m_byAddress.cend()) {
            ++m_foreign;
            continue;
        }
        received(*it, QByteArray(buffer, static_cast<qsizetype>(size)), false);
    }
}

void AuthoritativeClient::received(int index, const QByteArray& message, bool overTcp) {
    Server& server = m_servers[index];
    const std::optional<Reply> reply = ParseReply(message);
    const auto it = reply ? server.inFlight.find(reply->id) : server.inFlight.end();
    if (it == server.inFlight.end() ||
        !reply->isAbout(it->second.question.name, it->second.question.type)) {
        ++m_foreign;
        return;
    }
    m_heard = true;
    const qint64 now = nowNs();
    server.lastAnswerNs = now;
    if (!overTcp) {
        const qint64 rtt = now - it->second.sentNs;
        server.srttNs = server.srttNs == 0 ? rtt : (7 * server.srttNs + rtt) / 8;
    }
    if (reply->truncated && !overTcp) {
        // Asked again over TCP, where no answer is cut; the server is asked more slowly.
        if (it->second.overTcp)
            return;
        it->second.overTcp = true;
        it->second.deadlineNs = now + qint64(TcpQuestions::kTimeoutMs) * 1'000'000;
        if (!server.tcp) {
            server.tcp = std::make_unique<TcpQuestions>();
            server.tcp->setServer(server.address, kPort);
            connect(server.tcp.get(), &TcpQuestions::answered, this,
                    [this, index](const QByteArray& answer) { received(index, answer, true); });
        }
        if (const auto query = BuildQuery(it->second.question.name, reply->id,
                                          QueryStyle::Authoritative, it->second.question.type))
            server.tcp->ask(*query);
        slowDown(server, it->second.sentNs, now);
        return;
    }
    if (reply->rcode == kRcodeRefused)
        slowDown(server, it->second.sentNs, now);
    else if (!overTcp)
        speedUp(server);
    Callback callback = std::move(it->second.question.callback);
    server.inFlight.erase(it);
    callback(ServerAnswer{ServerAnswer::Kind::Reply, *reply, message});
}

} // namespace nomispot
