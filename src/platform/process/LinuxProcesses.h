// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/ProcessPlatform.h"
#include "platform/process/ProcessTable.h"
#include "platform/process/TaskCounts.h"

#include <QObject>
#include <QThreadPool>
#include <optional>

namespace stayvane {

// Reads /proc on a worker thread of its own, keeping what it read from one listing to the
// next (see ProcessTable); only processes whose files belong to this user are listed.
// While the system has started and reaped no task since a listing whose processes were all
// settled, /proc lists the same processes: the answer is that listing's, and /proc is not
// listed again (listing it costs far more than waking up does). A listing that finds only
// settled processes, none gone, is answered without the worker.
// Destruction waits for a listing under way, and drops its answer.
class LinuxProcesses : public QObject, public ProcessPlatform
{
    Q_OBJECT
public:
    explicit LinuxProcesses(QString procRoot = QStringLiteral("/proc"));
    ~LinuxProcesses() override;

    void listProcesses(ProcessListHandler handler) override;

    // One listing read afresh, on the calling thread.
    static QList<RunningProcess> readProcesses(const QString& procRoot);

private:
    const QString m_procRoot;
    ProcessTable m_table;
    QThreadPool m_pool;
    // Main thread only: the latest answer, the counts it holds for while it is settled, and
    // the listings handed to the worker and not answered yet.
    QList<RunningProcess> m_processes;
    std::optional<TaskCounts> m_unchangedSince;
    int m_listingsUnderWay = 0;
};

} // namespace stayvane
