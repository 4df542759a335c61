#pragma once

#include "direct/authoritative_client.h"
#include "direct/delegation_finder.h"
#include "engine/check_table.h"

#include <QObject>
#include <memory>
#include <vector>

namespace nomispot {

struct DirectOptions {
    int delayMs = 50;  // the least time between two questions to one server address
    int retries = 3;   // questions per candidate, each to the next server of its suffix
    QString rootHints; // the root hints file
    QString cachePath; // where delegations are kept; empty: nowhere
};

// Asks each suffix's own servers about its candidates: the delegation is found from the root (or
// taken from the cache), a made-up name is asked first where the self-test wants it, then the
// candidates, spread over the suffix's servers and paced per server address; suffixes run side by
// side.
//
// Verdicts: NXDOMAIN with authority is free; an authoritative NOERROR, or a referral for the
// candidate itself, is taken. A refusal, a failure, an answer without authority that is no such
// referral, or silence sends the question to the suffix's next server, until the candidate's
// questions are spent.
class DirectQueries : public QObject {
    Q_OBJECT
public:
    explicit DirectQueries(QObject* parent = nullptr);
    ~DirectQueries() override;

    // Starts on table's pending candidates; finished() or networkFailed() follows, always from
    // the event loop. The table must outlive the run.
    void start(CheckTable& table, const DirectOptions& options, int progressMax);
    // Nothing more is asked; what was answered stays, the rest stays pending.
    void stop();

    bool isRunning() const { return m_running; }
    int answered() const { return m_answered; }
    // Candidates still without a verdict.
    int pending() const { return m_pending; }
    const AuthoritativeClient& client() const { return m_client; }

signals:
    void cellChanged(int c, int r);
    void progressChanged(int answered);
    void finished();
    // Nothing could be asked: no root hints, no socket, or no server answered at all.
    void networkFailed(const QString& message);

private:
    struct Group {
        QString suffix;
        int probe = -1;
        std::vector<int> asks; // indexes into m_asks
        std::vector<int> servers;
        std::vector<std::uint8_t> failures; // in a row, per server
        int probeTries = 0;
        int open = 0; // candidates without a final state
        bool failed = false;
    };
    struct Ask {
        CheckTable::Cell cell;
        int group = 0;
        std::uint8_t tries = 0;
        std::uint8_t limited = 0; // silences from servers that were answering others meanwhile
    };

    void findDelegation(int group);
    void delegationFound(int group, const Delegation& delegation, bool found);
    void askMadeUpName(int group);
    void madeUpAnswer(int group, int slot, const ServerAnswer& answer);
    void askCandidates(int group);
    void askCandidate(int ask, int slot);
    void candidateAnswer(int ask, int slot, const ServerAnswer& answer);
    // The server after slot that has not failed lately, or simply the next.
    int nextSlot(const Group& group, int slot) const;
    void settle(int ask, CheckState state);
    void giveUp(int ask);
    void closeGroup(int group, NotCheckedReason reason);
    void maybeFinish();
    int maxTries(const Group& group) const;

    AuthoritativeClient m_client;
    std::unique_ptr<DelegationFinder> m_finder;
    QString m_rootHints;
    DelegationCache m_cache;
    CheckTable* m_table = nullptr;
    DirectOptions m_options;
    std::vector<Group> m_groups;
    std::vector<Ask> m_asks;
    int m_openGroups = 0;
    qint64 m_sentBefore = 0; // the client's questions before this run
    int m_answered = 0;
    int m_pending = 0;
    int m_progressMax = 0;
    unsigned m_run = 0;
    bool m_running = false;
};

} // namespace nomispot
