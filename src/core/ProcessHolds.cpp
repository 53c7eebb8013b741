// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProcessHolds.h"

#include "core/AppState.h"
#include "platform/log/Logger.h"
#include "platform/process/ProcessWatcher.h"
#include "platform/text/PrintableText.h"

#include <cerrno>
#include <cstring>

namespace stayvane {

struct ProcessHolds::Hold
{
    QString label;
    QString busName;
    std::unique_ptr<ProcessWatcher> process;
    std::unique_ptr<ProcessWatcher> caller; // none when the caller is the held process
    quint64 appliedId = 0;                  // AppState's, once applied
};

ProcessHolds::ProcessHolds(AppState& appState, QObject* parent) : QObject(parent), m_appState(appState) {}

// The holds go with the instance; what they keep awake is AppState's to end.
ProcessHolds::~ProcessHolds() = default;

std::optional<ProcessHolds::Refusal> ProcessHolds::reserve(const QString& busName)
{
    int& ofCaller = m_perCaller[busName];
    if (ofCaller >= maxHoldsPerCaller || int(m_holds.size()) + m_reserved >= maxHolds) {
        if (ofCaller == 0)
            m_perCaller.remove(busName);
        return Refusal{QString::fromLatin1(limitsExceededError),
                       ofCaller >= maxHoldsPerCaller
                           ? QStringLiteral("A caller may hold at most %1 processes").arg(maxHoldsPerCaller)
                           : QStringLiteral("Stayvane holds %1 processes already").arg(maxHolds)};
    }
    ++ofCaller;
    ++m_reserved;
    return std::nullopt;
}

void ProcessHolds::unreserve(const QString& busName)
{
    --m_reserved;
    forget(busName);
}

// One hold or reservation of the caller is gone.
void ProcessHolds::forget(const QString& busName)
{
    const auto found = m_perCaller.find(busName);
    if (found == m_perCaller.end() || --*found > 0)
        return;
    m_perCaller.erase(found);
    Q_EMIT callerDone(busName);
}

std::variant<quint64, ProcessHolds::Refusal> ProcessHolds::hold(pid_t pid, const QString& name,
                                                                const Caller& caller)
{
    const auto refuse = [this, &caller](const char* errorName, const QString& message) {
        unreserve(caller.busName);
        return Refusal{QString::fromLatin1(errorName), message};
    };
    auto [process, status] = ProcessWatcher::open(pid);
    const std::optional<uid_t> owner = process ? process->owner() : std::nullopt;
    if (status == -ESRCH || (process && (!owner || process->hasEnded())))
        return refuse(noSuchProcessError, QStringLiteral("No process with PID %1").arg(pid));
    if (!process)
        return refuse(failedError, QStringLiteral("Cannot watch PID %1: %2")
                                       .arg(pid)
                                       .arg(QString::fromLocal8Bit(std::strerror(-status))));
    if (*owner != caller.uid)
        return refuse(accessDeniedError, QStringLiteral("PID %1 belongs to another user").arg(pid));

    std::unique_ptr<ProcessWatcher> callerProcess;
    if (caller.pid != pid) {
        callerProcess = ProcessWatcher::open(caller.pid).watcher;
        if (!callerProcess || callerProcess->hasEnded())
            return refuse(failedError, QStringLiteral("The caller has gone"));
    }

    // A caller's name goes into the panel, the log and logind's list.
    QString shownName = printableText(name, longestName);
    if (shownName.isEmpty())
        shownName = printableText(process->name(), longestName);
    if (shownName.isEmpty())
        shownName = QStringLiteral("PID %1").arg(pid);
    auto hold = std::make_unique<Hold>();
    hold->label = QStringLiteral("%1 is running").arg(shownName);
    hold->busName = caller.busName;
    hold->process = std::move(process);
    hold->caller = std::move(callerProcess);

    --m_reserved; // the reservation becomes the hold
    const quint64 id = ++m_lastId;
    for (ProcessWatcher* watcher : {hold->process.get(), hold->caller.get()})
        if (watcher)
            connect(watcher, &ProcessWatcher::ended, this, [this, id] { end(id); });
    Logger::shared().info(QStringLiteral("Hold started: %1 (PID %2)").arg(hold->label).arg(pid));
    m_holds.emplace(id, std::move(hold));
    m_changed.request();
    return id;
}

bool ProcessHolds::release(quint64 id, const QString& busName)
{
    const auto found = m_holds.find(id);
    if (found == m_holds.end() || found->second->busName != busName)
        return false;
    end(id);
    return true;
}

void ProcessHolds::releaseAllOf(const QString& busName)
{
    std::vector<quint64> ids;
    for (const auto& [id, hold] : m_holds)
        if (hold->busName == busName)
            ids.push_back(id);
    for (const quint64 id : ids)
        end(id);
}

void ProcessHolds::end(quint64 id)
{
    const auto found = m_holds.find(id);
    if (found == m_holds.end())
        return;
    // The watcher that reported the end is deleted later, off its own signal.
    std::unique_ptr<Hold> hold = std::move(found->second);
    m_holds.erase(found);
    Logger::shared().info(QStringLiteral("Hold ended: %1").arg(hold->label));
    if (hold->appliedId) {
        m_ended.push_back(hold->appliedId);
        m_changed.request();
    }
    hold->process.release()->deleteLater();
    if (hold->caller)
        hold->caller.release()->deleteLater();
    forget(hold->busName);
}

// New holds first: a hold that takes over from one that ended never lets the machine sleep
// in between.
void ProcessHolds::apply()
{
    for (auto& [id, hold] : m_holds)
        if (!hold->appliedId)
            hold->appliedId = m_appState.holdWhile(hold->label);
    for (const quint64 appliedId : std::exchange(m_ended, {}))
        m_appState.releaseHold(appliedId);
}

} // namespace stayvane
