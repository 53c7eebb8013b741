// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/TaskCounts.h"
#include "platform/remote/PolledRemoteSessions.h"

#include <QHash>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace stayvane {

// What /proc shows of SSH sessions, kept from one listing to the next like ProcessTable: a
// process is read when first seen and once more at the next listing (one just forked still
// runs its parent's program), then kept while it exists. Most are read no further than their
// name; a session's peer is looked for among its children until one names it. Not
// thread-safe.
class SshSessionTable
{
public:
    SshSessionTable(QString procRoot, uid_t user, QByteArray userName);

    // Lists the folder again: the sessions open now.
    std::vector<RemoteSession> update();
    // Every process listed has been read twice.
    bool isSettled() const { return m_unsettled == 0; }
    // Forgets every process read.
    void clear() { m_entries.clear(); }

private:
    struct Entry
    {
        bool isSession = false;
        int parent = 0; // known for sshd's processes only
        QString peer;
        bool settled = false;
        unsigned listing = 0;
    };

    QString peerOf(int session) const;

    const QString m_procRoot;
    const uid_t m_user;
    const QByteArray m_userName;
    QHash<int, Entry> m_entries;
    unsigned m_listing = 0;
    qsizetype m_unsettled = 0;
};

// SSH sessions of this user as /proc shows them, also those of an sshd that logind never
// hears of (one without pam_systemd, or one the user runs): each is an sshd process of the
// user titled "sshd: USER@pts/N" or "sshd-session: USER@notty", and its peer is the first
// field of SSH_CONNECTION in the environment of a program it started (its children, as
// /proc/PID/task/PID/children lists them). A program that
// outlives its session (a detached tmux) still has the variable but no such parent, so it
// does not count. No event tells of processes starting, so /proc is looked at every interval
// while started, and read again only when loadavg says that processes have started or ended
// since.
class SshProcessSessions : public PolledRemoteSessions
{
    Q_OBJECT
public:
    SshProcessSessions(std::chrono::milliseconds interval, QString procRoot = QStringLiteral("/proc"),
                       uid_t user = ::getuid(), QObject* parent = nullptr);
    ~SshProcessSessions() override;

    // One reading of procRoot on the calling thread: the sessions of userName's user.
    static std::vector<RemoteSession> readSessions(const QString& procRoot, uid_t user,
                                                   const QByteArray& userName);

private:
    std::optional<std::vector<RemoteSession>> look() override;
    void forget() override;

    const QString m_procRoot;
    const uid_t m_user;
    const QByteArray m_userName;
    // The looking thread's own while it runs.
    SshSessionTable m_table;
    std::optional<TaskCounts> m_readAt;
};

} // namespace stayvane
