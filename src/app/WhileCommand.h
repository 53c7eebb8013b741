// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

namespace stayvane {

// `stayvane --while COMMAND...`: runs the command with the machine kept awake and returns
// its exit status as a shell reports it (127 when it cannot be run). Needs a
// QCoreApplication.
int runWhileCommand(char* const argv[]);

// `stayvane --while-pid PID`: keeps the machine awake until the process ends, then returns
// 0; 64 when there is no such process or it cannot be watched.
int runWhilePid(pid_t pid);

} // namespace stayvane
