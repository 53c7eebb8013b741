// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/LinuxProcesses.h"

namespace stayvane {

LinuxProcesses::LinuxProcesses(QString procRoot) : m_table(std::move(procRoot))
{
    m_pool.setMaxThreadCount(1);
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
    // The destructor waits for this task, so the object outlives it; the answer is queued to
    // the object and dropped if it has gone before the answer is delivered. The pool's one
    // thread is the only one that touches the table.
    m_pool.start([this, handler = std::move(handler)]() mutable {
        m_table.update();
        QMetaObject::invokeMethod(
            this, [handler = std::move(handler), processes = m_table.processes()] { handler(processes); },
            Qt::QueuedConnection);
    });
}

} // namespace stayvane
