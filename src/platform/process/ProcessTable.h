// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/ProcessPlatform.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace stayvane {

// The process IDs procRoot lists, in its order; nothing else is read.
std::vector<int> listProcessIds(const QString& procRoot);

// The user's processes as /proc lists them, kept from one listing to the next so that a
// listing reads no more than the folder while no process starts or ends. A process is read
// when it is first seen and once more at the next listing (one just forked still runs its
// parent's program until it executes its own); after that its names are kept as long as
// it exists. So a program that a process executes later than that, or a process that has
// ended but is not reaped yet, shows only when its process goes.
// Not thread-safe: one thread at a time.
class ProcessTable
{
public:
    explicit ProcessTable(QString procRoot);

    // Lists the folder again; true when the processes listed changed.
    bool update();
    // The same with the process IDs of a listing just made.
    bool update(const std::vector<int>& ids);
    // The process IDs the folder lists, in its order. Reads nothing else, and touches no
    // state, so any thread may call it.
    std::vector<int> listIds() const;
    // Whether update(ids) would read no process and drop none.
    bool isCurrent(const std::vector<int>& ids) const;
    // In the order /proc lists them.
    const QList<RunningProcess>& processes() const { return m_processes; }
    // Every process listed has been read twice: the next listing reads nothing unless
    // processes start or end.
    bool isSettled() const { return m_unsettled == 0; }

private:
    struct Entry
    {
        std::optional<RunningProcess> process; // none: not one of the user's programs
        bool settled = false;
        unsigned listing = 0;
    };

    const QString m_procRoot;
    const QByteArray m_encodedRoot;
    QHash<int, Entry> m_entries;
    unsigned m_listing = 0;
    qsizetype m_unsettled = 0;
    QList<RunningProcess> m_processes;
};

} // namespace stayvane
