// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/TaskCounts.h"

#include <QFile>

namespace stayvane {

// "0.20 0.18 0.12 1/80 11206": the fourth field ends with the number of tasks (reaped ones
// are no longer counted), the fifth is the process ID handed out last in the reader's PID
// namespace. A task started anywhere takes an ID there too.
std::optional<TaskCounts> readTaskCounts(const QString& procRoot)
{
    QFile file(procRoot + QStringLiteral("/loadavg"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QList<QByteArray> fields = file.read(256).simplified().split(' ');
    if (fields.size() < 5)
        return std::nullopt;
    const qsizetype slash = fields[3].indexOf('/');
    bool tasksRead = false;
    bool lastRead = false;
    const TaskCounts counts{fields[3].mid(slash + 1).toLongLong(&tasksRead), fields[4].toLongLong(&lastRead)};
    if (slash < 0 || !tasksRead || !lastRead)
        return std::nullopt;
    return counts;
}

} // namespace stayvane
