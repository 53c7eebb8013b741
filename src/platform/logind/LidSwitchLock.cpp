// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/logind/LidSwitchLock.h"

#include "platform/log/Logger.h"

#include <QTimer>
#include <cerrno>
#include <utility>
#include <vector>

namespace stayvane {

LidSwitchLock::Hold::~Hold()
{
    release();
}

LidSwitchLock::Hold::Hold(Hold&& other) noexcept
    : m_lock(std::exchange(other.m_lock, {})), m_id(std::exchange(other.m_id, 0))
{}

LidSwitchLock::Hold& LidSwitchLock::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_lock = std::exchange(other.m_lock, {});
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void LidSwitchLock::Hold::release()
{
    const quint64 id = std::exchange(m_id, 0);
    if (const auto lock = std::exchange(m_lock, {}).lock(); lock && id != 0)
        lock->drop(id);
}

std::shared_ptr<LidSwitchLock> LidSwitchLock::on(const QDBusConnection& systemBus)
{
    // Never destroyed: holds may still be let go while the process exits.
    static auto* locks = new std::map<QString, std::shared_ptr<LidSwitchLock>>;
    std::shared_ptr<LidSwitchLock>& lock = (*locks)[systemBus.name()];
    if (!lock)
        lock = std::make_shared<LidSwitchLock>(systemBus);
    return lock;
}

LidSwitchLock::Hold LidSwitchLock::hold(LidSwitchUser user, const QString& reason, Done done, Lost lost)
{
    const quint64 id = ++m_lastId;
    m_holds.emplace(id, Entry{user, reason, std::move(done), std::move(lost)});
    update(true);
    if (m_lock.isHeld())
        answerLater(id);
    return Hold(weak_from_this(), id);
}

void LidSwitchLock::drop(quint64 id)
{
    if (m_holds.erase(id) != 0)
        update(false);
}

// The newest hold of the first user in order; holds are kept in the order they came.
QString LidSwitchLock::wantedName() const
{
    const Entry* naming = nullptr;
    for (const auto& [id, entry] : m_holds)
        if (!naming || entry.user <= naming->user)
            naming = &entry;
    return naming ? naming->reason : QString();
}

// askAgain: a lock logind refused is asked for again (a new hold came).
void LidSwitchLock::update(bool askAgain)
{
    if (m_holds.empty()) {
        m_renamed.release();
        m_lock.release();
        return;
    }
    const QString name = wantedName();
    if (m_lock.isHeld()) {
        if (name == m_lockName) {
            m_renamed.release();
        } else if (!m_renamed.isPending() || m_renamedName != name) {
            m_renamedName = name;
            take(m_renamed, name, &LidSwitchLock::renameAnswered);
        }
        return;
    }
    // Nothing holds yet: a pending request is simply made again under the new name.
    if (m_lock.isPending() ? m_lockName != name : askAgain) {
        m_lockName = name;
        take(m_lock, name, &LidSwitchLock::lockAnswered);
    }
}

void LidSwitchLock::take(LogindInhibitor& lock, const QString& name,
                         void (LidSwitchLock::*answered)(int, const QString&))
{
    // The inhibitors are members: their answers never outlive this lock.
    lock.acquire(m_bus, QStringLiteral("handle-lid-switch"), QStringLiteral("Stayvane"), name,
                 QStringLiteral("block"),
                 [this, answered](int status, const QString& detail) { (this->*answered)(status, detail); });
}

void LidSwitchLock::lockAnswered(int status, const QString& detail)
{
    if (status == 0)
        m_lock.setRestartHandler([this](int restatus) { restarted(restatus); });
    answerWaiting(status, detail);
}

// Refused, the lock keeps holding under its old name: the waiting holds are answered either way.
void LidSwitchLock::renameAnswered(int status, const QString& detail)
{
    if (status == 0) {
        m_lock = std::move(m_renamed);
        m_lockName = m_renamedName;
        m_lock.setRestartHandler([this](int restatus) { restarted(restatus); });
    } else {
        Logger::shared().error(
            QStringLiteral("Lid switch inhibitor keeps its previous name: %1 (%2)").arg(status).arg(detail));
    }
    answerWaiting(0, QString());
    // The name may have changed again meanwhile.
    update(false);
}

void LidSwitchLock::restarted(int status)
{
    if (status == 0)
        return;
    std::vector<Lost> lost;
    for (auto& [id, entry] : m_holds)
        if (entry.lost)
            lost.push_back(entry.lost);
    for (const Lost& handler : lost)
        handler(status);
}

// Handlers may drop holds (their own too): they run after the holds are gone through.
void LidSwitchLock::answerWaiting(int status, const QString& detail)
{
    std::vector<Done> answers;
    for (auto& [id, entry] : m_holds)
        if (entry.done)
            answers.push_back(std::exchange(entry.done, nullptr));
    for (const Done& answer : answers)
        answer(status, detail);
}

// A hold that comes while the lock holds is answered on the next turn, as logind's answers
// are; while it is being renamed, once the renaming is answered.
void LidSwitchLock::answerLater(quint64 id)
{
    QTimer::singleShot(0, [weak = weak_from_this(), id] {
        const auto self = weak.lock();
        if (!self || !self->m_lock.isHeld() || self->m_renamed.isPending())
            return;
        const auto found = self->m_holds.find(id);
        if (found == self->m_holds.end() || !found->second.done)
            return;
        std::exchange(found->second.done, nullptr)(0, QString());
    });
}

} // namespace stayvane
