// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/logind/LogindInhibitor.h"

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <map>
#include <memory>

namespace stayvane {

// Who needs the lid switch left to the program, in the order in which they name the lock.
enum class LidSwitchUser
{
    keepAwake,     // "Prevent Lid Sleep" while keep-awake is on, named after what keeps it on
    automaticMode, // closing the lid has to reach the program
    virtualDisplay,
};

// The program's one logind "handle-lid-switch" block lock on a bus, shared by everyone who
// needs it: held while at least one hold exists, so logind lists one lock whoever holds it.
// It is named by the newest hold of the first user in LidSwitchUser's order. When the name
// changes the lock is taken again under the new name and the old lock is released only once
// the new one holds: the lid switch is never left to the system in between. A new name that
// logind refuses leaves the lock under the old one.
class LidSwitchLock : public std::enable_shared_from_this<LidSwitchLock>
{
public:
    // status 0 when the lock holds, else a negative errno-style code; detail: logind's words.
    using Done = std::function<void(int status, const QString& detail)>;
    using Lost = std::function<void(int status)>;

    // One user's share of the lock; released on destruction or by release(). Move-only.
    class Hold
    {
    public:
        Hold() = default;
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        void release();

    private:
        friend class LidSwitchLock;
        Hold(std::weak_ptr<LidSwitchLock> lock, quint64 id) : m_lock(std::move(lock)), m_id(id) {}

        std::weak_ptr<LidSwitchLock> m_lock;
        quint64 m_id = 0;
    };

    // The lock of this bus connection, made on first use; it lives as long as the process.
    static std::shared_ptr<LidSwitchLock> on(const QDBusConnection& systemBus);

    explicit LidSwitchLock(QDBusConnection systemBus) : m_bus(std::move(systemBus)) {}
    LidSwitchLock(const LidSwitchLock&) = delete;
    LidSwitchLock& operator=(const LidSwitchLock&) = delete;

    // The hold counts at once. `done` (optional) runs once, later, on the main thread: when
    // the lock holds, or with logind's refusal. `lost` (optional) runs when logind restarted
    // and would not grant the lock again; the lock is not held afterwards.
    Hold hold(LidSwitchUser user, const QString& reason, Done done = {}, Lost lost = {});

    bool isHeld() const { return m_lock.isHeld(); }

private:
    struct Entry
    {
        LidSwitchUser user;
        QString reason;
        Done done; // empty once answered
        Lost lost;
    };

    QString wantedName() const;
    void drop(quint64 id);
    void update(bool askAgain);
    void take(LogindInhibitor& lock, const QString& name,
              void (LidSwitchLock::*answered)(int, const QString&));
    void lockAnswered(int status, const QString& detail);
    void renameAnswered(int status, const QString& detail);
    void restarted(int status);
    void answerWaiting(int status, const QString& detail);
    void answerLater(quint64 id);

    QDBusConnection m_bus;
    std::map<quint64, Entry> m_holds;
    quint64 m_lastId = 0;
    LogindInhibitor m_lock;
    QString m_lockName;
    // The lock under its next name while logind has not granted it yet.
    LogindInhibitor m_renamed;
    QString m_renamedName;
};

} // namespace stayvane
