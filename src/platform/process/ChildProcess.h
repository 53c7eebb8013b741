// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

namespace stayvane {

struct SpawnedChild
{
    pid_t pid = -1;
    int error = 0; // errno of a command that could not be started
};

// Starts argv[0] (looked up in PATH like a shell does) with the given argument vector, no
// shell in between. The child inherits standard input, output and error and stays in this
// process group, so the terminal's Ctrl+C reaches it; every signal starts at its default and
// unblocked, whatever this process ignores or blocks.
SpawnedChild spawnChild(char* const argv[]);

// What a shell reports for a child's wait status: its exit code, or 128 + the signal that
// killed it.
int shellExitStatus(int waitStatus);

} // namespace stayvane
