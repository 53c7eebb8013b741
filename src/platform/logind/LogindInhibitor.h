#pragma once

#include <QDBusConnection>
#include <QString>

namespace stayvane {

// One logind inhibitor lock (org.freedesktop.login1.Manager.Inhibit). logind keeps the
// lock while its file descriptor is open, so it also ends when the process dies.
// Move-only; the lock is released on destruction or by release().
class LogindInhibitor
{
public:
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

private:
    int m_fd = -1;
};

} // namespace stayvane
