// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace stayvane {

// One logind inhibitor lock (org.freedesktop.login1.Manager.Inhibit). logind keeps the
// lock while its file descriptor is open, so it also ends when the process dies.
// Move-only; the lock is released on destruction or by release().
//
// Taking the lock never waits: acquire() sends the request and the lock is pending until
// logind answers. A lock released while pending is given back as soon as the answer comes.
//
// A held lock follows logind across restarts: when org.freedesktop.login1 gets a new owner
// the lock is taken again from it, the outcome is logged, and the restart handler (if any)
// is called on the main thread with the status of taking it again. The same happens to a
// held lock that logind no longer lists after a resume from suspend.
class LogindInhibitor
{
public:
    using RestartHandler = std::function<void(int status)>;
    // status 0 when held, else a negative errno-style code; detail is logind's answer.
    using Done = std::function<void(int status, const QString& detail)>;

    LogindInhibitor() = default;
    ~LogindInhibitor();
    LogindInhibitor(LogindInhibitor&& other) noexcept;
    LogindInhibitor& operator=(LogindInhibitor&& other) noexcept;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    // Asks for the lock (what: "idle", "handle-lid-switch", ...; mode: "block" or "delay").
    // Any lock held or pending before is released first. `done` (optional) runs once on the
    // main thread with the outcome, unless the lock is released or destroyed before.
    void acquire(const QDBusConnection& systemBus, const QString& what, const QString& who,
                 const QString& why, const QString& mode = QStringLiteral("block"), Done done = {});
    void release();
    bool isHeld() const { return m_fd >= 0; }
    bool isPending() const { return m_pending != nullptr; }

    void setRestartHandler(RestartHandler handler) { m_restartHandler = std::move(handler); }

    struct Request
    {
        QDBusConnection bus;
        QString what;
        QString who;
        QString why;
        QString mode;
        QString owner; // the unique bus name of the logind that granted the lock
    };

    // Takes every lock on this bus that an earlier logind granted again from newOwner.
    static void takeAgainAfterRestart(const QString& connectionName, const QString& newOwner);
    // Asks logind for its list and takes every lock on this bus that it lost again.
    static void checkAfterResume(const QString& connectionName);

private:
    void moveFrom(LogindInhibitor& other);
    void takeAgain(const QString& occasion);
    void granted(int status, int fd, Request request, const QString& detail, const Done& done);

    int m_fd = -1;
    // Points at this lock while a request is pending; the answer finds the lock through it.
    std::shared_ptr<LogindInhibitor*> m_pending;
    std::optional<Request> m_request;
    RestartHandler m_restartHandler;
};

} // namespace stayvane
