# SPDX-License-Identifier: GPL-3.0-or-later
"""Processor time of a process as the scheduler counts it, shared by the idle benchmarks."""

import glob


def cpu_ns(pid):
    """Time on the processor of every thread, in nanoseconds (from the scheduler)."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total
