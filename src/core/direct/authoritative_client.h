#pragma once

#include "engine/dns_message.h"
#include "result.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

namespace nomispot {

class TcpQuestions;

// What became of one question to one server.
struct ServerAnswer {
    enum class Kind { Reply, Silence };
    Kind kind = Kind::Silence;
    Reply reply;         // Kind::Reply: the header, echoing the question asked
    QByteArray datagram; // Kind::Reply: the whole message, for its sections
    // Kind::Silence: the server answered other questions lately, so it is alive and most
    // likely limiting its answer rate: asking again later is worth it.
    bool serverAnswering = false;
};

// Asks authoritative servers, each address on a schedule of its own: questions wait in the
// server's queue and go out no closer together than its interval, which doubles when the server
// loses, refuses or truncates answers and comes back slowly while it answers. A question is
// given up when its answer is late (a few times the server's round trip); a truncated answer is
// asked again over TCP. A reply counts only when it comes from the address asked, with an
// identifier in flight there, echoing the question.
class AuthoritativeClient : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const ServerAnswer&)>;

    explicit AuthoritativeClient(QObject* parent = nullptr);
    ~AuthoritativeClient() override;

    // Binds the sockets: IPv4, and IPv6 where the system has it. Fails with the system's reason.
    Status open();
    // Drops every question, queued or in flight, without calling back; closes the sockets.
    void close();
    bool isOpen() const { return m_open; }
    // The least time between two questions to one address; each server's may grow from there.
    void setInterval(int ms);

    // The server at address, added on first use.
    int server(const QHostAddress& address);
    const QHostAddress& address(int server) const { return m_servers[server].address; }
    int serverCount() const { return static_cast<int>(m_servers.size()); }
    // Queues a question; callback follows from the event loop once it is answered or given up.
    void ask(int server, const QString& name, std::uint16_t type, Callback callback);

    // Questions sent, and replies that answered none of them (benchmarks, tests).
    qint64 sent() const { return m_sent; }
    qint64 foreign() const { return m_foreign; }
    bool heardAny() const { return m_heard; }
    // The interval a server has come to, in microseconds.
    qint64 intervalUs(int server) const { return m_servers[server].intervalNs / 1000; }

private:
    struct Question {
        QString name;
        std::uint16_t type = 0;
        Callback callback;
    };
    struct InFlight {
        Question question;
        qint64 sentNs = 0;
        qint64 deadlineNs = 0;
        bool overTcp = false;
    };
    struct Server {
        QHostAddress address;
        std::deque<Question> queue;
        std::unordered_map<std::uint16_t, InFlight> inFlight;
        std::deque<std::pair<std::uint16_t, qint64>> deadlines; // in the order sent
        qint64 nextSendNs = 0;
        qint64 intervalNs = 0;
        qint64 srttNs = 0; // 0 until a first answer
        qint64 lastSlowdownNs = std::numeric_limits<qint64>::min() / 2;
        qint64 lastAnswerNs = std::numeric_limits<qint64>::min() / 2;
        bool active = false; // listed in m_active
        std::unique_ptr<TcpQuestions> tcp;
    };

    void tick();
    void activate(int server);
    void sendDue(int server, qint64 now);
    void expire(int server, qint64 now);
    void readReplies(QUdpSocket& socket);
    void received(int server, const QByteArray& message, bool overTcp);
    // A loss, refusal or truncation of a question sent at sentNs: the server's pace drops,
    // once for what was sent at one pace.
    void slowDown(Server& server, qint64 sentNs, qint64 now);
    // An answer over UDP: a slowed server's pace grows back.
    void speedUp(Server& server);
    qint64 timeoutNs(const Server& server) const;
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

    QUdpSocket m_v4;
    QUdpSocket m_v6;
    bool m_open = false;
    unsigned m_generation = 0; // close() ends what a callback's caller was doing
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_baseIntervalNs = 50'000'000;
    std::deque<Server> m_servers; // stable: callbacks may add servers
    QHash<QHostAddress, int> m_byAddress;
    std::vector<int> m_active; // servers with questions queued or in flight
    std::mt19937 m_ids;
    qint64 m_sent = 0;
    qint64 m_foreign = 0;
    bool m_heard = false;
};

} // namespace nomispot
