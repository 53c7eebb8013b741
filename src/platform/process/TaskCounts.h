// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <optional>

namespace stayvane {

// The system's count of tasks and the last process ID it handed out, from loadavg: while
// both stay the same, no process has started or ended.
struct TaskCounts
{
    qint64 tasks = 0;
    qint64 lastProcessId = 0;
    bool operator==(const TaskCounts&) const = default;
};

std::optional<TaskCounts> readTaskCounts(const QString& procRoot);

} // namespace stayvane
