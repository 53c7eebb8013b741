// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/ProcessWatcher.h"

#include <QFile>
#include <QSocketNotifier>
#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace stayvane {
namespace {

QString procPath(pid_t pid, const char* entry = "")
{
    return QStringLiteral("/proc/%1%2").arg(pid).arg(QLatin1String(entry));
}

// Direct system calls: this C library's header declares them without C linkage.
int pidfdOpen(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signal)
{
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

} // namespace

ProcessWatcher::Opened ProcessWatcher::open(pid_t pid)
{
    if (pid <= 0)
        return {nullptr, -ESRCH};
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0)
        return {nullptr, -errno};
    return {std::unique_ptr<ProcessWatcher>(new ProcessWatcher(pid, pidfd)), 0};
}

ProcessWatcher::ProcessWatcher(pid_t pid, int pidfd)
    : m_pid(pid), m_pidfd(pidfd), m_notifier(new QSocketNotifier(pidfd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // A pidfd stays readable once the process has ended: report it once.
        m_notifier->setEnabled(false);
        Q_EMIT ended();
    });
}

ProcessWatcher::~ProcessWatcher()
{
    delete m_notifier;
    ::close(m_pidfd);
}

bool ProcessWatcher::hasEnded() const
{
    pollfd entry{m_pidfd, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

bool ProcessWatcher::stillHoldsItsPid() const
{
    // Another user's process may refuse even the empty signal, which still proves it runs.
    return pidfdSendSignal(m_pidfd, 0) == 0 || errno == EPERM;
}

std::optional<uid_t> ProcessWatcher::owner() const
{
    struct stat status
    {};
    if (::stat(procPath(m_pid).toLocal8Bit().constData(), &status) != 0 || !stillHoldsItsPid())
        return std::nullopt;
    return status.st_uid;
}

QString ProcessWatcher::name() const
{
    QFile comm(procPath(m_pid, "/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    return stillHoldsItsPid() ? name : QString();
}

} // namespace stayvane
