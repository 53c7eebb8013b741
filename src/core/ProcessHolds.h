// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <sys/types.h>
#include <variant>

namespace stayvane {

class AppState;
class ProcessWatcher;

// Keeps the machine awake while processes run, for callers of the control interface. A hold
// ends when its process ends, when the process that asked for it ends (a killed command-line
// client leaves nothing behind) or when that caller releases it.
class ProcessHolds : public QObject
{
    Q_OBJECT
public:
    // Who asked, as the bus vouches for it.
    struct Caller
    {
        uid_t uid = 0;
        pid_t pid = 0;
        QString busName;
    };
    struct Refusal
    {
        QString errorName; // a D-Bus error name
        QString message;
    };

    static inline const char* const noSuchProcessError = "org.stayvane.Stayvane1.Error.NoSuchProcess";
    static inline const char* const noSuchHoldError = "org.stayvane.Stayvane1.Error.NoSuchHold";
    static inline const char* const accessDeniedError = "org.freedesktop.DBus.Error.AccessDenied";
    static inline const char* const failedError = "org.freedesktop.DBus.Error.Failed";

    explicit ProcessHolds(AppState& appState, QObject* parent = nullptr);
    ~ProcessHolds() override;

    // Holds while pid runs; only a process of the caller's own user can be held. `name`
    // names what runs ("make"); empty takes the process's own name.
    std::variant<quint64, Refusal> hold(pid_t pid, const QString& name, const Caller& caller);
    // Only the connection that took a hold may release it.
    bool release(quint64 id, const QString& busName);
    std::size_t count() const { return m_holds.size(); }

private:
    struct Hold;
    void end(quint64 id);

    AppState& m_appState;
    std::map<quint64, std::unique_ptr<Hold>> m_holds;
};

} // namespace stayvane
