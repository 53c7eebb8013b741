// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/AppRunningWatcher.h"

#include "platform/process/ProcessPlatform.h"
#include "platform/text/NameList.h"
#include "platform/text/PrintableText.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <utility>

namespace stayvane {
namespace {

// The kernel keeps this many bytes of a process's name.
constexpr qsizetype commLength = 15;

// The names a listing answers to, looked up at once whatever the length of the list.
struct RunningNames
{
    explicit RunningNames(const QList<RunningProcess>& processes)
    {
        for (const RunningProcess& process : processes) {
            names << process.comm << process.executable << process.argv0 << process.script;
            comms << process.comm.toLocal8Bit();
        }
    }

    // By its kernel name, its executable's file name, its command's first word or the script
    // it interprets; a name longer than the kernel keeps also by the kernel's shortened name.
    bool runs(const QString& name) const
    {
        if (names.contains(name))
            return true;
        const QByteArray encoded = name.toLocal8Bit();
        return encoded.size() > commLength && comms.contains(encoded.left(commLength));
    }

    QSet<QString> names;
    QSet<QByteArray> comms;
};

// The script an interpreter runs; else the kernel's name unless it was shortened, then the
// longer name it was cut from.
QString displayName(const RunningProcess& process)
{
    if (!process.script.isEmpty())
        return process.script;
    if (process.comm.toLocal8Bit().size() < commLength)
        return process.comm;
    for (const QString& longer : {process.argv0, process.executable}) {
        if (longer.startsWith(process.comm))
            return longer;
    }
    return process.comm;
}

} // namespace

AppRunningWatcher::AppRunningWatcher(ProcessPlatform& processes, std::chrono::milliseconds interval,
                                     QObject* parent)
    : KeepAwakeTrigger(parent), m_processes(processes)
{
    m_checkTimer.setInterval(interval);
    connect(&m_checkTimer, &QTimer::timeout, this, &AppRunningWatcher::listProcesses);
}

void AppRunningWatcher::setEnabled(bool value)
{
    if (value == m_isEnabled)
        return;
    publish(m_isEnabled, value);
    updateChecking();
}

void AppRunningWatcher::setExecutables(const QStringList& names)
{
    QStringList cleaned;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (cleaned.size() == maxExecutables)
            break;
        // From the settings file: shown in the panel and, while running, in logind's list.
        const QString clean = printableText(name, longestExecutable);
        if (!clean.isEmpty() && !seen.contains(clean)) {
            seen.insert(clean);
            cleaned.append(clean);
        }
    }
    if (cleaned == m_executables)
        return;
    publish(m_executables, cleaned);
    updateChecking();
}

QString AppRunningWatcher::holdingLabel() const
{
    if (m_runningListed.isEmpty())
        return {};
    const QString verb =
        m_runningListed.size() == 1 ? QStringLiteral(" is running") : QStringLiteral(" are running");
    return nameList(m_runningListed) + verb;
}

void AppRunningWatcher::refreshRunningExecutables()
{
    listProcesses();
}

void AppRunningWatcher::updateChecking()
{
    m_appliedListing.reset();
    if (!m_isEnabled || m_executables.isEmpty()) {
        m_checkTimer.stop();
        if (!m_runningListed.isEmpty()) {
            publish(m_runningListed, QStringList());
            Q_EMIT holdingChanged();
        }
        return;
    }
    // What was found for the old list may not hold for the new one: look again now.
    m_checkTimer.start();
    listProcesses();
}

void AppRunningWatcher::listProcesses()
{
    // A listing under way answers for the current list too.
    if (m_listing)
        return;
    // Set until applyListing() runs, so timer ticks, list changes and refreshes in between do not
    // start a second listing.
    m_listing = true;
    // The callback may come after the watcher is destroyed; the pointer is null by then and the
    // result is dropped.
    QPointer<AppRunningWatcher> self(this);
    m_processes.listProcesses([self](const QList<RunningProcess>& processes) {
        if (self)
            self->applyListing(processes);
    });
}

void AppRunningWatcher::applyListing(const QList<RunningProcess>& processes)
{
    m_listing = false;
    // Most listings find the processes of the one before: nothing to look through again.
    if (m_appliedListing == processes)
        return;
    m_appliedListing = processes;
    QStringList runningListed;
    if (m_isEnabled) {
        const RunningNames listed(processes);
        for (const QString& name : std::as_const(m_executables))
            if (listed.runs(name))
                runningListed.append(name);
    }
    QStringList running;
    for (const RunningProcess& process : processes) {
        const QString name = displayName(process);
        if (!name.isEmpty())
            running.append(name);
    }
    running.sort(Qt::CaseInsensitive);
    running.removeDuplicates();
    if (running == m_runningExecutables && runningListed == m_runningListed)
        return;
    Q_EMIT willChange();
    m_runningExecutables = running;
    if (std::exchange(m_runningListed, runningListed) != m_runningListed)
        Q_EMIT holdingChanged();
}

} // namespace stayvane
