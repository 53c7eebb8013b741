// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/ChildProcess.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace stayvane {

SpawnedChild spawnChild(char* const argv[])
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigfillset(&defaults);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &unblocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    SpawnedChild child;
    // glibc reports a failed exec as the result, so "not found" is known here, not later.
    child.error = ::posix_spawnp(&child.pid, argv[0], nullptr, &attributes, argv, environ);
    if (child.error != 0)
        child.pid = -1;
    posix_spawnattr_destroy(&attributes);
    return child;
}

int shellExitStatus(int waitStatus)
{
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return WEXITSTATUS(waitStatus);
}

} // namespace stayvane
