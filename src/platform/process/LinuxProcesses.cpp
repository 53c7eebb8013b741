// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/LinuxProcesses.h"

namespace stayvane {

LinuxProcesses::LinuxProcesses(QString procRoot) : m_procRoot(procRoot), m_table(std::move(procRoot))
{
    m_pool.setMaxThreadCount(1);
    // Looks that need the worker may come minutes apart: a thread made anew each time (the
    // pool ends one idle for 30 s) would cost more than one that waits.
    m_pool.setExpiryTimeout(-1);
}

LinuxProcesses::~LinuxProcesses()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QList<RunningProcess> LinuxProcesses::readProcesses(const QString& procRoot)
{
    ProcessTable table(procRoot);
    table.update();
    return table.processes();
}

void LinuxProcesses::listProcesses(ProcessListHandler handler)
{
    // Read before the listing: whatever starts or ends while it is made counts next time.
    const std::optional<TaskCounts> counts = readTaskCounts(m_procRoot);
    const auto answerAsBefore = [this, &handler] {
        QMetaObject::invokeMethod(
            this, [handler = std::move(handler), processes = m_processes] { handler(processes); },
            Qt::QueuedConnection);
    };
    if (counts && counts == m_unchangedSince)
        return answerAsBefore();
    // Listing the folder waits for no process (reading their files may): made here while the
    // worker leaves the table alone, it spares the worker a wake-up when none started or ended.
    std::optional<std::vector<int>> ids;
    if (m_listingsUnderWay == 0) {
        ids = m_table.listIds();
        if (m_table.isCurrent(*ids)) {
            m_unchangedSince = counts;
            return answerAsBefore();
        }
    }
    ++m_listingsUnderWay;
    // The destructor waits for this task, so the object outlives it; the answer is queued to
    // the object and dropped if it has gone before the answer is delivered. While a task is
    // under way, its thread is the only one that touches the table.
    m_pool.start([this, handler = std::move(handler), counts, ids = std::move(ids)]() mutable {
        if (ids)
            m_table.update(*ids);
        else
            m_table.update();
        const std::optional<TaskCounts> unchangedSince = m_table.isSettled() ? counts : std::nullopt;
        QMetaObject::invokeMethod(
            this,
            [this, handler = std::move(handler), processes = m_table.processes(), unchangedSince] {
                --m_listingsUnderWay;
                m_processes = processes;
                m_unchangedSince = unchangedSince;
                handler(processes);
            },
            Qt::QueuedConnection);
    });
}

} // namespace stayvane
