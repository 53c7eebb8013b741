#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Processor cost of holding a virtual display at idle on GNOME Wayland: the program's own
processor time, and GNOME Shell's, per idle minute without a virtual display and then with
one (made by --activate, which on GNOME streams a mutter virtual monitor to the program).
Run it inside a headless GNOME Shell session:

    tests/support/with-services --gnome -- bench/virtual_display_idle_cpu.py [stayvane]

STAYVANE_IDLE_SECONDS shortens the idle measurements (default 60).
"""

import glob
import os
import subprocess
import sys
import time

from schedstat import cpu_ns

IDLE_SECONDS = int(os.environ.get("STAYVANE_IDLE_SECONDS", "60"))
LOG = os.path.join(os.environ.get("XDG_STATE_HOME", os.path.expanduser("~/.local/state")), "Stayvane/Logs/stayvane.log")


def shell_pid():
    """This session's gnome-shell: other sessions of the same user may run beside it."""
    ours = ("XDG_RUNTIME_DIR=" + os.environ["XDG_RUNTIME_DIR"]).encode()
    for comm in glob.glob("/proc/[0-9]*/comm"):
        directory = os.path.dirname(comm)
        try:
            with open(comm) as f:
                if f.read().strip() != "gnome-shell":
                    continue
            with open(os.path.join(directory, "environ"), "rb") as f:
                if ours in f.read().split(b"\0"):
                    return int(os.path.basename(directory))
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
    raise SystemExit("no gnome-shell runs in this session (start with with-services --gnome)")


def wait_for_log(text, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(LOG) as f:
                if text in f.read():
                    return
        except FileNotFoundError:
            pass
        time.sleep(0.1)
    raise SystemExit(f"the log never said {text!r}")


def idle_ms_per_minute(pids):
    before = [cpu_ns(pid) for pid in pids]
    time.sleep(IDLE_SECONDS)
    return [(cpu_ns(pid) - start) / 1e6 * 60 / IDLE_SECONDS for pid, start in zip(pids, before)]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("STAYVANE_BINARY", "build/release/src/stayvane")
    shell = shell_pid()
    program = subprocess.Popen([binary], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_log("Stayvane initialized")
        # GNOME Shell is still busy for a while after it starts.
        time.sleep(20)
        without = idle_ms_per_minute([program.pid, shell])
        subprocess.run([binary, "--activate"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_log("Virtual display created")
        time.sleep(5)
        held = idle_ms_per_minute([program.pid, shell])
        subprocess.run([binary, "--deactivate"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        program.terminate()
        program.wait(10)
    print(f"processor time per idle minute ({IDLE_SECONDS} s measured), without -> with a virtual display:")
    print(f"  stayvane     {without[0]:8.1f} ms -> {held[0]:8.1f} ms  ({held[0] - without[0]:+.1f} ms)")
    print(f"  gnome-shell  {without[1]:8.1f} ms -> {held[1]:8.1f} ms  ({held[1] - without[1]:+.1f} ms)")


if __name__ == "__main__":
    main()
