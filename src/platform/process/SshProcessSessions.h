// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/TaskCounts.h"
#include "platform/remote/RemoteSessionsPlatform.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

namespace stayvane {

// SSH sessions of this user as /proc shows them, also those of an sshd that logind never
// hears of (one without pam_systemd, or one the user runs): each is an sshd process of the
// user titled "sshd: USER@pts/N" or "sshd-session: USER@notty", and its peer is the first
// field of SSH_CONNECTION in the environment of a program it started. A program that
// outlives its session (a detached tmux) still has the variable but no such parent, so it
// does not count. No event tells of processes starting, so the listing is looked at every
// interval while started; /proc is read again only when loadavg says that processes have
// started or ended since, and then on a worker thread.
class SshProcessSessions : public QObject, public RemoteSessionsPlatform
{
    Q_OBJECT
public:
    SshProcessSessions(std::chrono::milliseconds interval, QString procRoot = QStringLiteral("/proc"),
                       uid_t user = ::getuid(), QObject* parent = nullptr);
    ~SshProcessSessions() override;

    void start(RemoteSessionsHandler handler) override;
    void stop() override;

    // One reading of procRoot on the calling thread: the sessions of userName's user.
    static std::vector<RemoteSession> readSessions(const QString& procRoot, uid_t user, const QByteArray& userName);

private:
    void look();

    const QString m_procRoot;
    const uid_t m_user;
    const QByteArray m_userName;
    QTimer m_timer;
    QThreadPool m_pool;
    RemoteSessionsHandler m_handler;
    quint64 m_run = 0;
    bool m_reading = false;
    std::optional<TaskCounts> m_readAt;
    std::vector<RemoteSession> m_reported;
};

} // namespace stayvane
