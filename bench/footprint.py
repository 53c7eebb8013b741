#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Footprint of the running program in a private desktop: time from exec to the tray icon
being embedded, resident and proportional memory after 10 s idle with the panel closed,
and processor time over idle minutes. Prints each figure against its target and exits
non-zero when one is missed. Given the idle_reference program as well, it measures that one's
processor time over the same minutes: the cost of merely waking every 3 seconds here; and
caffeine-ng's when it is installed already (it is never installed for this).

The machine may be busy with other work: processor time is the scheduler's count for the
process's own threads, not wall time, taken over several rounds (STAYVANE_IDLE_ROUNDS of
STAYVANE_IDLE_SECONDS each); the median is checked and the spread printed.

    tests/support/with-services --bus --tray --pulse -- bench/footprint.py [stayvane [idle_reference]]
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

from schedstat import cpu_ns

TARGETS = {"tray_ms": 300, "rss_mb": 35, "cpu_ms_per_idle_minute": 5}
IDLE_SECONDS = int(os.environ.get("STAYVANE_IDLE_SECONDS", "60"))
IDLE_ROUNDS = int(os.environ.get("STAYVANE_IDLE_ROUNDS", "3"))


def tray_host_window():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '("panel" "trayer")' in line:
            return line.split()[0]
    raise SystemExit("no tray host (start with with-services --tray)")


def icon_embedded(host):
    tree = subprocess.run(["xwininfo", "-id", host, "-tree"], capture_output=True, text=True).stdout
    return '("stayvane"' in tree


def main_thread_wakes(pid):
    """How often the main thread went to sleep and was woken again."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
    return values["Rss"], values["Pss"]


def per_minute(value):
    return value * 60 / IDLE_SECONDS


def spread(values):
    return f"{statistics.median(values):.2f} ms (rounds: {', '.join(f'{v:.2f}' for v in values)})"


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("STAYVANE_BINARY", "build/release/src/stayvane")
    reference_binary = sys.argv[2] if len(sys.argv) > 2 else None
    caffeine_binary = shutil.which("caffeine")
    host = tray_host_window()
    others = {}
    started = time.monotonic()
    program = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not icon_embedded(host):
            if program.poll() is not None or time.monotonic() - started > 30:
                raise SystemExit("the tray icon never appeared")
            time.sleep(0.002)
        tray_ms = (time.monotonic() - started) * 1000
        if reference_binary:
            others["a Qt program that only wakes every 3 s"] = subprocess.Popen(
                [reference_binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if caffeine_binary:
            others["caffeine-ng"] = subprocess.Popen(
                [caffeine_binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        time.sleep(10)
        rss_kb, pss_kb = memory_kb(program.pid)
        measured = [program] + list(others.values())
        cpu_ms = [[] for _ in measured]
        wakes_before = main_thread_wakes(program.pid)
        for _ in range(IDLE_ROUNDS):
            before = [cpu_ns(process.pid) for process in measured]
            time.sleep(IDLE_SECONDS)
            for rounds, process, start in zip(cpu_ms, measured, before):
                rounds.append(per_minute((cpu_ns(process.pid) - start) / 1e6))
        wakes = per_minute((main_thread_wakes(program.pid) - wakes_before) / IDLE_ROUNDS)
    finally:
        for process in [program] + list(others.values()):
            process.terminate()
            process.wait(10)

    cpu_median = statistics.median(cpu_ms[0])
    figures = {"tray_ms": tray_ms, "rss_mb": rss_kb / 1024, "cpu_ms_per_idle_minute": cpu_median}
    print(f"time from exec to tray icon: {tray_ms:.0f} ms (target <= {TARGETS['tray_ms']} ms)")
    print(f"resident memory after 10 s idle: {rss_kb / 1024:.1f} MB (target <= {TARGETS['rss_mb']} MB); "
          f"proportional: {pss_kb / 1024:.1f} MB")
    print(f"processor time per idle minute, median of {IDLE_ROUNDS} rounds of {IDLE_SECONDS} s, side by side:")
    print(f"  stayvane: {spread(cpu_ms[0])} (target <= {TARGETS['cpu_ms_per_idle_minute']} ms); "
          f"main-thread wake-ups per minute: {wakes:.0f}")
    for name, rounds in zip(others, cpu_ms[1:]):
        print(f"  {name}: {spread(rounds)}")
    if not caffeine_binary:
        print("  caffeine-ng: not measured (not installed)")
    missed = [name for name, value in figures.items() if value > TARGETS[name]]
    if missed:
        print("missed: " + ", ".join(missed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
