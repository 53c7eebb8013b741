#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Footprint of the running program, each figure read against programs run beside it at the
same time, so that the machine's load hits them alike:

- idle_reference, a Qt program whose 3-second timer does nothing: what merely waking as often
  as the system monitor samples costs here (processor time per idle minute);
- tray_reference, a bare Qt Widgets program showing a tray icon: what a tray program takes
  at the least (resident memory, time from exec to the icon in the tray);
- caffeine-ng where it is installed already (it is never installed for this).

The program runs twice at once, each in a private desktop of its own (bus with logind and
UPower mocks, Xvfb with a tray host, pulseaudio): with the default settings, and with every
automatic row on (media, apps with a list, fullscreen, the busy machine, the lid's automatic
mode, the power conditions). The panel is never opened. Processor time is the scheduler's count for the
process's own threads, over STAYVANE_IDLE_ROUNDS rounds of STAYVANE_IDLE_SECONDS each; each
round gives a ratio, and the median ratio is checked against its bound. Exits non-zero when
a ratio is above its bound.

    bench/footprint.py build/src/stayvane build/bench/idle_reference build/bench/tray_reference
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import time

from schedstat import cpu_ns

IDLE_SECONDS = int(os.environ.get("STAYVANE_IDLE_SECONDS", "60"))
IDLE_ROUNDS = int(os.environ.get("STAYVANE_IDLE_ROUNDS", "3"))
SETTLE_SECONDS = 10
WITH_SERVICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support", "with-services")
LOGIND_MOCK = os.path.join(os.path.dirname(WITH_SERVICES), "mocks", "logind.py")

CONFIGURATIONS = {
    "defaults": {},
    "every automatic row on": {
        "triggerMedia": True,
        "triggerApps": True,
        "triggerAppNames": ["make", "rsync"],
        "triggerFullscreen": True,
        "triggerSchedule": True,
        "triggerScheduleHours": ["Mon–Fri 08:00–18:00", "Fri 22:00–02:00"],
        "triggerScreen": True,
        "triggerRemoteSession": True,
        "operationMode": "auto",
        "onlyOnMainsPower": True,
        "stopOnLowBattery": True,
    },
}
# Processor time per idle minute against idle_reference's, and resident memory against
# tray_reference's.
CPU_BOUNDS = {"defaults": 1.2, "every automatic row on": 1.5}
MEMORY_BOUND = 1.1


# --- inside one private desktop --------------------------------------------------------

def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise SystemExit(f"footprint: timed out waiting for {what}")
        time.sleep(0.002)


def tray_host_window():
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        if '("panel" "trayer")' in line:
            return line.split()[0]
    raise SystemExit("footprint: no tray host")


def icon_embedded(host, window_class):
    tree = subprocess.run(["xwininfo", "-id", host, "-tree"], capture_output=True, text=True).stdout
    return f'("{window_class}"' in tree


def start_in_tray(command, host, window_class):
    """Starts a program and returns it with the milliseconds until its icon was in the tray."""
    started = time.monotonic()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: program.poll() is not None or icon_embedded(host, window_class), 30,
               f"the tray icon of {window_class}")
    if program.poll() is not None:
        raise SystemExit(f"footprint: {window_class} exited")
    return program, (time.monotonic() - started) * 1000


def resident_kb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("Rss:"))


def main_thread_wakes(pid):
    """How often the main thread went to sleep and was woken again."""
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))


def start_mocks():
    mocks = [subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--session", "--template", template,
                               *parameters], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
             for template, parameters in ((LOGIND_MOCK, []), ("upower", ["--parameters", '{"LidIsClosed": false}']))]
    subprocess.run([os.path.join(os.path.dirname(WITH_SERVICES), "wait-bus"), "--timeout", "30",
                    "org.freedesktop.login1", "org.freedesktop.UPower"], check=True)
    return mocks


def measure_session(configuration, binary, idle_reference, tray_reference):
    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "stayvane", "settings.json")
    os.makedirs(os.path.dirname(settings), exist_ok=True)
    with open(settings, "w") as f:
        json.dump(CONFIGURATIONS[configuration], f)
    processes = start_mocks()
    try:
        host = tray_host_window()
        program, tray_ms = start_in_tray([binary], host, "stayvane")
        processes.append(program)
        others = {}
        reference, reference_tray_ms = start_in_tray([tray_reference], host, "tray_reference")
        processes.append(reference)
        others["tray_reference"] = reference
        others["idle_reference"] = subprocess.Popen([idle_reference], stdout=subprocess.DEVNULL,
                                                    stderr=subprocess.DEVNULL)
        caffeine = shutil.which("caffeine")
        if caffeine and configuration == "defaults":
            others["caffeine-ng"] = subprocess.Popen([caffeine], stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL)
        processes += others.values()

        time.sleep(SETTLE_SECONDS)
        measured = {"stayvane": program, **others}
        memory = {name: resident_kb(process.pid) for name, process in measured.items()}
        cpu = {name: [] for name in measured}
        wakes_before = main_thread_wakes(program.pid)
        for _ in range(IDLE_ROUNDS):
            before = {name: cpu_ns(process.pid) for name, process in measured.items()}
            time.sleep(IDLE_SECONDS)
            for name, process in measured.items():
                cpu[name].append((cpu_ns(process.pid) - before[name]) / 1e6 * 60 / IDLE_SECONDS)
        wakes = (main_thread_wakes(program.pid) - wakes_before) * 60 / IDLE_SECONDS / IDLE_ROUNDS
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            process.wait(10)
    print(json.dumps({"tray_ms": {"stayvane": tray_ms, "tray_reference": reference_tray_ms},
                      "resident_kb": memory, "cpu_ms_per_minute": cpu, "main_thread_wakes_per_minute": wakes}))
    return 0


# --- the report --------------------------------------------------------------------------

def rounds(values):
    return ", ".join(f"{value:.2f}" for value in values)


def report(results):
    missed = []
    defaults = results["defaults"]
    peers = ["idle_reference: a Qt program whose 3-second timer does nothing",
             "tray_reference: a bare Qt Widgets program showing a tray icon"]
    peers.append("caffeine-ng: " + ("measured beside the defaults" if "caffeine-ng" in defaults["resident_kb"]
                                    else "not installed (never installed for this)"))
    print("Compared side by side with:\n  " + "\n  ".join(peers))

    tray = defaults["tray_ms"]
    print(f"Time from exec to the icon in the tray: stayvane {tray['stayvane']:.0f} ms, "
          f"tray_reference {tray['tray_reference']:.0f} ms ({tray['stayvane'] / tray['tray_reference']:.2f}x)")

    memory = defaults["resident_kb"]
    ratio = memory["stayvane"] / memory["tray_reference"]
    line = (f"Resident memory after {SETTLE_SECONDS} s idle, panel never opened: stayvane "
            f"{memory['stayvane'] / 1024:.1f} MB, tray_reference {memory['tray_reference'] / 1024:.1f} MB")
    if "caffeine-ng" in memory:
        line += f", caffeine-ng {memory['caffeine-ng'] / 1024:.1f} MB"
    print(f"{line}: {ratio:.2f}x (bound {MEMORY_BOUND:.2f}x)")
    if ratio > MEMORY_BOUND:
        missed.append("resident memory")

    print(f"Processor time per idle minute, {IDLE_ROUNDS} rounds of {IDLE_SECONDS} s (ms per minute):")
    for configuration, result in results.items():
        cpu = result["cpu_ms_per_minute"]
        ratios = [ours / floor for ours, floor in zip(cpu["stayvane"], cpu["idle_reference"])]
        ratio = statistics.median(ratios)
        print(f"  {configuration}: stayvane {rounds(cpu['stayvane'])}; idle_reference "
              f"{rounds(cpu['idle_reference'])}; tray_reference {rounds(cpu['tray_reference'])}")
        if "caffeine-ng" in cpu:
            print(f"    caffeine-ng {rounds(cpu['caffeine-ng'])}")
        print(f"    stayvane / idle_reference: {ratio:.2f}x (rounds {rounds(ratios)}; bound "
              f"{CPU_BOUNDS[configuration]:.2f}x); main-thread wake-ups per minute: "
              f"{result['main_thread_wakes_per_minute']:.0f}")
        if ratio > CPU_BOUNDS[configuration]:
            missed.append(f"processor time ({configuration})")
    if missed:
        print("missed: " + ", ".join(missed))
        return 1
    return 0


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--session":
        return measure_session(sys.argv[2], *sys.argv[3:6])
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 64
    binaries = [os.path.abspath(path) for path in sys.argv[1:4]]
    sessions = {configuration: subprocess.Popen(
        [WITH_SERVICES, "--bus", "--tray", "--pulse", "--", "/usr/bin/python3", os.path.abspath(__file__),
         "--session", configuration, *binaries], stdout=subprocess.PIPE, text=True)
        for configuration in CONFIGURATIONS}
    results = {}
    for configuration, session in sessions.items():
        output, _ = session.communicate()
        if session.returncode != 0:
            print(f"footprint: the session with {configuration} failed", file=sys.stderr)
            return 1
        results[configuration] = json.loads(output.strip().splitlines()[-1])
    return report(results)


if __name__ == "__main__":
    sys.exit(main())
