// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/ProcessPlatform.h"
#include "platform/process/ProcessTable.h"

#include <QObject>
#include <QThreadPool>

namespace stayvane {

// Reads /proc on a worker thread of its own, keeping what it read from one listing to the
// next (see ProcessTable); only processes whose files belong to this user are listed.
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
    ProcessTable m_table;
    QThreadPool m_pool;
};

} // namespace stayvane
