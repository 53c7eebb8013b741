// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace stayvane {

// The names one running process goes by. The kernel's name (comm) is cut to 15 bytes, so
// the file name of the executable and of the first command-line word are given too; either
// may be empty where it cannot be read. An interpreter (`bash backup.sh`, `python3 x.py`)
// also goes by its script's file name.
struct RunningProcess
{
    QString comm;
    QString executable; // file name of the executable the process runs
    QString argv0;      // file name of the first word of its command line
    QString script;     // file name of the script it runs, when it is an interpreter

    bool operator==(const RunningProcess&) const = default;
};

using ProcessListHandler = std::function<void(const QList<RunningProcess>&)>;

// The current user's running processes.
class ProcessPlatform
{
public:
    virtual ~ProcessPlatform() = default;

    // Lists the processes away from the main thread (it reads several small files per
    // process) and calls handler on the main thread with the result.
    virtual void listProcesses(ProcessListHandler handler) = 0;
};

} // namespace stayvane
