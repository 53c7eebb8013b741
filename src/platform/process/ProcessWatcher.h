// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

namespace stayvane {

// Tells when one process ends. It holds a pidfd of the process, so the end is reported by
// the kernel without polling, and a later process that gets the same PID is never mistaken
// for it.
class ProcessWatcher : public QObject
{
    Q_OBJECT
public:
    struct Opened
    {
        std::unique_ptr<ProcessWatcher> watcher;
        int status = 0; // 0, -ESRCH when there is no such process, else another -errno
    };

    static Opened open(pid_t pid);
    ~ProcessWatcher() override;

    pid_t pid() const { return m_pid; }
    bool hasEnded() const;
    // The owner of /proc/PID; nothing once the process has ended.
    std::optional<uid_t> owner() const;
    // The executable's name as the kernel keeps it (/proc/PID/comm); empty once it ended.
    QString name() const;

Q_SIGNALS:
    // Once, on the event loop, when the process has ended.
    void ended();

private:
    ProcessWatcher(pid_t pid, int pidfd);
    // Whether what was read from /proc/PID is of this process: it still runs (or waits to
    // be reaped), so its PID has not gone to another one meanwhile.
    bool stillHoldsItsPid() const;

    pid_t m_pid;
    int m_pidfd;
    QSocketNotifier* m_notifier;
};

} // namespace stayvane
