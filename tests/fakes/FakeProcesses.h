// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/process/ProcessPlatform.h"

#include <utility>

namespace stayvane::test {

// Processes the test sets; a listing is answered when the test calls answer(), so a test
// sees what happens while one is under way.
class FakeProcesses : public ProcessPlatform
{
public:
    void listProcesses(ProcessListHandler handler) override
    {
        ++listings;
        pending.append(std::move(handler));
    }

    // Answers every listing asked for so far with the current processes.
    void answer()
    {
        const QList<ProcessListHandler> handlers = std::exchange(pending, {});
        for (const ProcessListHandler& handler : handlers)
            handler(processes);
    }

    QList<RunningProcess> processes;
    QList<ProcessListHandler> pending;
    int listings = 0;
};

} // namespace stayvane::test
