// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <optional>

namespace stayvane {

// One logind inhibitor lock (org.freedesktop.login1.Manager.Inhibit). logind keeps the
// lock while its file descriptor is open, so it also ends when the process dies.
// Move-only; the lock is released on destruction or by release().
//
// A held lock follows logind across restarts: when org.freedesktop.login1 gets a new owner
// the lock is taken again from it, the outcome is logged, and the restart handler (if any)
// is called on the main thread with the status of taking it again.
class LogindInhibitor
{
public:
    using RestartHandler = std::function<void(int status)>;

    LogindInhibitor() = default;
    ~LogindInhibitor();
    LogindInhibitor(LogindInhibitor&& other) noexcept;
    LogindInhibitor& operator=(LogindInhibitor&& other) noexcept;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;

    // Takes the lock (what: "idle", "handle-lid-switch", ...; mode: "block" or "delay").
    // Returns 0, or a negative errno-style status and holds nothing. Any lock held before
    // is released first.
    int acquire(const QDBusConnection& systemBus, const QString& what, const QString& who, const QString& why,
                const QString& mode = QStringLiteral("block"));
    void release();
    bool isHeld() const { return m_fd >= 0; }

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

private:
    void moveFrom(LogindInhibitor& other);

    int m_fd = -1;
    std::optional<Request> m_request;
    RestartHandler m_restartHandler;
};

} // namespace stayvane
