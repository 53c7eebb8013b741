// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ChangeThrottle.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace stayvane {

class AppState;
class ProcessWatcher;

// Keeps the machine awake while processes run, for callers of the control interface. A hold
// ends when its process ends, when the process that asked for it ends (a killed command-line
// client leaves nothing behind), when the caller's connection closes, or when that caller
// releases it.
//
// Each hold watches up to two processes, a descriptor each, so a caller gets at most
// maxHoldsPerCaller of them and all callers together maxHolds, counting those asked for and
// not yet answered. Holds that come and go are applied to AppState a few times a second at
// most; each is logged at once.
class ProcessHolds : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxHoldsPerCaller = 16;
    static constexpr int maxHolds = 64;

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
    static inline const char* const limitsExceededError = "org.freedesktop.DBus.Error.LimitsExceeded";

    explicit ProcessHolds(AppState& appState, QObject* parent = nullptr);
    ~ProcessHolds() override;

    // Counts a hold the caller asks for against the bounds until hold() or unreserve(); its
    // refusal when the caller or everyone together has as many as they may.
    std::optional<Refusal> reserve(const QString& busName);
    void unreserve(const QString& busName);
    // Holds while pid runs, in place of the caller's reservation; only a process of the
    // caller's own user can be held. `name` names what runs ("make"); empty takes the
    // process's own name.
    std::variant<quint64, Refusal> hold(pid_t pid, const QString& name, const Caller& caller);
    // Only the connection that took a hold may release it.
    bool release(quint64 id, const QString& busName);
    // The caller's connection has closed: every hold it took ends.
    void releaseAllOf(const QString& busName);
    std::size_t count() const { return m_holds.size(); }

Q_SIGNALS:
    // The caller has no hold and no reservation left.
    void callerDone(const QString& busName);

private:
    struct Hold;
    void end(quint64 id);
    void forget(const QString& busName);
    void apply();

    AppState& m_appState;
    quint64 m_lastId = 0;
    std::map<quint64, std::unique_ptr<Hold>> m_holds;
    // Per caller: holds and reservations.
    QHash<QString, int> m_perCaller;
    int m_reserved = 0;
    // Holds that ended while AppState still counts them, by AppState's id.
    std::vector<quint64> m_ended;
    ChangeThrottle m_changed{[this] { apply(); }};
};

} // namespace stayvane
