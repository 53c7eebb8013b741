// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProcessHolds.h"

#include "core/AppState.h"
#include "platform/log/Logger.h"
#include "platform/process/ProcessWatcher.h"

#include <cerrno>
#include <cstring>

namespace stayvane {
namespace {

constexpr qsizetype longestName = 64;

// A caller's name goes into the panel, the log and logind's list: one short printable line.
QString printableName(const QString& name)
{
    QString printable;
    for (const QChar c : name.simplified())
        if (c.isPrint())
            printable.append(c);
    return printable.left(longestName);
}

} // namespace

struct ProcessHolds::Hold
{
    QString label;
    QString busName;
    std::unique_ptr<ProcessWatcher> process;
    std::unique_ptr<ProcessWatcher> caller; // none when the caller is the held process
};

ProcessHolds::ProcessHolds(AppState& appState, QObject* parent) : QObject(parent), m_appState(appState) {}

// The holds go with the instance; what they keep awake is AppState's to end.
ProcessHolds::~ProcessHolds() = default;

std::variant<quint64, ProcessHolds::Refusal> ProcessHolds::hold(pid_t pid, const QString& name,
                                                                const Caller& caller)
{
    auto [process, status] = ProcessWatcher::open(pid);
    const std::optional<uid_t> owner = process ? process->owner() : std::nullopt;
    if (status == -ESRCH || (process && (!owner || process->hasEnded())))
        return Refusal{QString::fromLatin1(noSuchProcessError),
                       QStringLiteral("No process with PID %1").arg(pid)};
    if (!process)
        return Refusal{QString::fromLatin1(failedError),
                       QStringLiteral("Cannot watch PID %1: %2")
                           .arg(pid)
                           .arg(QString::fromLocal8Bit(std::strerror(-status)))};
    if (*owner != caller.uid)
        return Refusal{QString::fromLatin1(accessDeniedError),
                       QStringLiteral("PID %1 belongs to another user").arg(pid)};

    std::unique_ptr<ProcessWatcher> callerProcess;
    if (caller.pid != pid) {
        callerProcess = ProcessWatcher::open(caller.pid).watcher;
        if (!callerProcess || callerProcess->hasEnded())
            return Refusal{QString::fromLatin1(failedError), QStringLiteral("The caller has gone")};
    }

    QString shownName = printableName(name);
    if (shownName.isEmpty())
        shownName = printableName(process->name());
    if (shownName.isEmpty())
        shownName = QStringLiteral("PID %1").arg(pid);
    auto hold = std::make_unique<Hold>();
    hold->label = QStringLiteral("%1 is running").arg(shownName);
    hold->busName = caller.busName;
    hold->process = std::move(process);
    hold->caller = std::move(callerProcess);

    const quint64 id = m_appState.holdWhile(hold->label);
    for (ProcessWatcher* watcher : {hold->process.get(), hold->caller.get()})
        if (watcher)
            connect(watcher, &ProcessWatcher::ended, this, [this, id] { end(id); });
    Logger::shared().info(QStringLiteral("Hold started: %1 (PID %2)").arg(hold->label).arg(pid));
    m_holds.emplace(id, std::move(hold));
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

void ProcessHolds::end(quint64 id)
{
    const auto found = m_holds.find(id);
    if (found == m_holds.end())
        return;
    // The watcher that reported the end is deleted later, off its own signal.
    std::unique_ptr<Hold> hold = std::move(found->second);
    m_holds.erase(found);
    Logger::shared().info(QStringLiteral("Hold ended: %1").arg(hold->label));
    m_appState.releaseHold(id);
    hold->process.release()->deleteLater();
    if (hold->caller)
        hold->caller.release()->deleteLater();
}

} // namespace stayvane
