// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/UnixSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace stayvane {

namespace {

// Supplies the one signal set used both for blocking and for the descriptor that reports the
// signals. Blocked signals stay pending until the event loop finds the descriptor readable, and
// quitRequested is then emitted from ordinary code instead of a signal handler.
sigset_t quitSignals()
{
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGHUP);
    return mask;
}

} // namespace

void UnixSignals::blockQuitSignals()
{
    const sigset_t mask = quitSignals();
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);
}

UnixSignals::UnixSignals(QObject* parent) : QObject(parent)
{
    const sigset_t mask = quitSignals();
    m_fd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        // Drains the non-blocking descriptor, so several pending signals give one quitRequested.
        while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        Q_EMIT quitRequested();
    });
}

UnixSignals::~UnixSignals()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace stayvane
