# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults Stayvane must survive without losing anything: kills at random moments, hung
services, hostile settings files, and thousands of activations. Each prints its figure."""

import contextlib
import json
import os
import random
import shutil
import signal
import subprocess
import threading
import time
import unittest

import dbus

from desktop import (AGGREGATE_SINK, ARTIFACTS, AUDIO_ROUTING_SWITCH, BINARY, IDLE_INHIBITOR, LID_INHIBITOR, LOG,
                     SETTINGS, SETTINGS_SWITCHES, Desktop, DesktopTestCase, held, run, wait_until)

CONTROL_NAME = "org.stayvane.Stayvane"
CONTROL_PATH = "/org/stayvane/Stayvane1"
CONTROL_INTERFACE = "org.stayvane.Stayvane1"
# Under the sanitizers freed memory waits in quarantine and every allocation carries shadow
# memory and red zones: resident sizes say nothing about the program there.
SANITIZED = os.environ.get("STAYVANE_SANITIZED") == "1"


def figure(text):
    print(f"FIGURE: {text}", flush=True)


def control_interface():
    return dbus.Interface(dbus.SessionBus().get_object(CONTROL_NAME, CONTROL_PATH), CONTROL_INTERFACE)


class StallProbe(threading.Thread):
    """Asks the program for a property over and over from outside; the program answers on
    its event loop, so the longest answer time is the longest stall of that loop."""

    def __init__(self):
        super().__init__(daemon=True)
        self.longest = 0.0
        self._stopping = threading.Event()

    def run(self):
        bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        properties = dbus.Interface(bus.get_object(CONTROL_NAME, CONTROL_PATH, introspect=False),
                                    "org.freedesktop.DBus.Properties")
        while not self._stopping.is_set():
            started = time.monotonic()
            try:
                properties.Get(CONTROL_INTERFACE, "Active", timeout=30)
            except dbus.exceptions.DBusException:
                pass  # no answer within 30 s: counted as such
            self.longest = max(self.longest, time.monotonic() - started)
            time.sleep(0.01)

    def stop(self):
        self._stopping.set()
        self.join(40)
        return self.longest


class Faults(DesktopTestCase):
    def start(self, settings=None):
        return super().start(settings, timeout=20)

    def assertUserStateIntact(self):
        self.assertEqual(Desktop.default_sink(), "speakers")
        self.assertNotIn(AGGREGATE_SINK, Desktop.sinks())
        self.assertEqual(Desktop.virtual_monitors(), [])
        self.assertEqual(held(self.desktop, IDLE_INHIBITOR), [])

    def test_killed_at_random_moments(self):
        rng = random.Random(int(os.environ.get("STAYVANE_FAULT_SEED", "20261215")))
        notifications = True
        left_routing = left_display = 0
        for cycle in range(20):
            # Resuming the last state would activate again after each kill: here only what
            # the killed run left behind is looked at. The program keeps the switch saved.
            program = self.start({"restoreLastConfig": False, "virtualDisplayOnActivation": True}
                                 if cycle == 0 else None)
            # What the previous run left behind is cleaned up at start.
            wait_until(lambda: Desktop.default_sink() == "speakers", what="the user's output back")
            self.assertUserStateIntact()
            self.assertEqual(Desktop.settings().get("notificationsEnabled", True) if cycle else True, notifications)

            self.desktop.select_tab("settings")
            self.desktop.click_panel(SETTINGS_SWITCHES["notificationsEnabled"])
            notifications = not notifications
            wait_until(lambda: Desktop.settings().get("notificationsEnabled") == notifications,
                       what="the change saved")

            killer = threading.Timer(rng.uniform(0.0, 1.5), program.kill)
            killer.start()
            try:
                subprocess.run([BINARY, "--activate"], capture_output=True, timeout=20)
                self.desktop.select_tab("audio")
                self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
                time.sleep(1.5)
            except (AssertionError, subprocess.TimeoutExpired):
                pass  # the program died under the driver's hands
            killer.join()
            if program.running():
                program.kill()
            left_routing += AGGREGATE_SINK in Desktop.sinks()
            left_display += bool(Desktop.virtual_monitors())

        program = self.start()
        wait_until(lambda: Desktop.default_sink() == "speakers", what="the user's output back")
        self.assertUserStateIntact()
        self.assertEqual(Desktop.settings()["notificationsEnabled"], notifications)
        figure(f"20 kills at random moments survived ({left_routing} while routing, {left_display} with a "
               "virtual display); after each restart the output, monitors, inhibitors and settings were the user's")
        self.assertEqual(program.kill(signal.SIGTERM), 0)

    def test_hung_services_do_not_stall_the_panel(self):
        program = self.start()
        probe = StallProbe()
        probe.start()
        stalls = {}

        # logind takes the inhibitor request and never answers in time.
        logind = dbus.SessionBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        logind.AddMethod("org.freedesktop.login1.Manager", "Inhibit", "ssss", "h",
                         "__import__('time').sleep(4); ret = None",
                         dbus_interface="org.freedesktop.DBus.Mock")
        probe.longest = 0.0
        subprocess.run([BINARY, "--activate"], capture_output=True, timeout=30)
        time.sleep(5)
        stalls["logind"] = probe.longest
        self.assertTrue(program.running())
        subprocess.run([BINARY, "--deactivate"], capture_output=True, timeout=30)
        self.desktop.restart_logind()

        # The audio server stops answering while the user switches routing on.
        pulse = int(os.environ["STAYVANE_PULSE_PID"])
        os.kill(pulse, signal.SIGSTOP)
        try:
            probe.longest = 0.0
            self.desktop.select_tab("audio")
            self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
            time.sleep(3)
            stalls["pulseaudio"] = probe.longest
        finally:
            os.kill(pulse, signal.SIGCONT)
        self.assertTrue(program.running())

        # The notification server stops answering.
        os.kill(self.desktop.dunst.pid, signal.SIGSTOP)
        try:
            probe.longest = 0.0
            subprocess.run([BINARY, "--toggle"], capture_output=True, timeout=30)
            time.sleep(3)
            stalls["notifications"] = probe.longest
        finally:
            os.kill(self.desktop.dunst.pid, signal.SIGCONT)

        probe.stop()
        self.assertTrue(program.running())
        for service, stall in stalls.items():
            figure(f"longest event-loop stall with {service} hung: {stall * 1000:.0f} ms")
        # Every call is bounded; a hang would show as the whole hang time.
        self.assertLess(max(stalls.values()), 2.5, stalls)

    def test_hostile_settings_files(self):
        valid = json.dumps({"operationMode": "auto", "displayWidth": 2560, "displayHeight": 1440})
        corpus = {
            "wrong types": json.dumps({"operationMode": 5, "displayWidth": "wide", "displayHeight": [],
                                       "displayRefreshRate": {}, "displayHiDPI": "yes",
                                       "notificationsEnabled": "true", "hotkeyEnabled": 1,
                                       "restoreLastConfig": None, "showInDock": [True],
                                       "autoActivateOnLaunch": {"a": 1}, "audioOriginalOutputDeviceID": "x"}),
            "huge numbers": json.dumps({"displayWidth": 1e308, "displayHeight": 2**64, "displayRefreshRate": -1e308,
                                        "audioOriginalOutputDeviceID": 2**63}),
            "negative and fractional": json.dumps({"displayWidth": -1920, "displayHeight": 0.5,
                                                   "displayRefreshRate": 0, "audioOriginalOutputDeviceID": -1}),
            "device id out of range": json.dumps({"audioOriginalOutputDeviceID": 4294967296}),
            "NaN": '{"displayRefreshRate": NaN, "displayWidth": Infinity}',
            "overflowing literal": '{"displayWidth": 1e999, "displayHeight": -1e999}',
            "deep nesting": '{"a": ' + "[" * 5000 + "]" * 5000 + "}",
            "deeper than the parser": "[" * 200000,
            "truncated": valid[: len(valid) // 2],
            "binary": bytes(random.Random(7).randrange(256) for _ in range(4096)),
            "NUL bytes": b'{"operationMode": "au\x00to"}',
            "invalid UTF-8": b'{"operationMode": "\xff\xfe", "\xc3": true}',
            "byte order mark": "\ufeff" + valid,
            "empty": "",
            "null": "null",
            "array": "[1, 2, 3]",
            "duplicate keys": '{"displayWidth": 1920, "displayWidth": "x"}',
            "huge string": json.dumps({"operationMode": "a" * (8 << 20)}),
            "many keys": json.dumps({f"key{i}": i for i in range(100000)}),
        }
        crashes = []
        for name, content in corpus.items():
            with self.subTest(case=name):
                data = content if isinstance(content, bytes) else content.encode("utf-8", "surrogatepass")
                Desktop.clear_settings()
                os.makedirs(os.path.dirname(SETTINGS), exist_ok=True)
                with open(SETTINGS, "wb") as f:
                    f.write(data)
                program = self.start()
                time.sleep(0.3)
                if not program.running():
                    crashes.append(name)
                self.assertTrue(program.running(), name)
                self.assertEqual(program.kill(signal.SIGTERM), 0, name)
                self.assertKeptOrSetAside(data, program)
        figure(f"{len(corpus)} hostile settings files, {len(crashes)} crashes")

    def assertKeptOrSetAside(self, data, program):
        """A hostile file is left as it was (nothing is written before a change), or set
        aside with an error line when it cannot be read, or, when only a stored audio
        device identifier was unusable, rewritten without that key and nothing else lost."""
        if not os.path.exists(SETTINGS):
            with open(SETTINGS + ".corrupt", "rb") as f:
                self.assertEqual(f.read(), data)
            self.assertTrue(any("[ERROR]" in line for line in program.log()))
            return
        with open(SETTINGS, "rb") as f:
            now = f.read()
        if now == data:
            return
        before, after = json.loads(data), json.loads(now)
        self.assertIn("audioOriginalOutputDeviceID", before)
        del before["audioOriginalOutputDeviceID"]
        self.assertEqual(after.keys(), before.keys())
        for key, value in before.items():
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                self.assertAlmostEqual(float(after[key]), float(value), delta=abs(float(value)) * 1e-15)
            else:
                self.assertEqual(after[key], value)

    def test_flood_of_toggles(self):
        """10 000 Toggle calls sent without waiting: the program keeps answering, shows the
        state they add up to, and neither notifications nor display changes follow each call."""
        calls = int(os.environ.get("STAYVANE_FLOOD_CALLS", "10000"))
        program = self.start()
        monitor_output = os.path.join(ARTIFACTS, "flood-notify-calls.txt")
        with open(monitor_output, "w") as output:
            notify_calls = subprocess.Popen(
                ["dbus-monitor", "--session",
                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
                stdout=output, stderr=subprocess.DEVNULL)

        def monitored():
            with open(monitor_output, encoding="utf-8", errors="replace") as f:
                return f.read()

        notifications = dbus.Interface(dbus.SessionBus().get_object("org.freedesktop.Notifications",
                                                                    "/org/freedesktop/Notifications"),
                                       "org.freedesktop.Notifications")

        def marker(text):
            """Sent until the monitor shows it: it may still be joining the bus."""
            def seen():
                if f'string "{text}"' in monitored():
                    return True
                notifications.Notify("flood test", 0, "", text, "", [], {}, 1)
                return False
            wait_until(seen, interval=0.5, what=f"the monitor seeing {text}")

        marker("monitor ready")
        probe = StallProbe()
        probe.start()

        flooder = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        started = time.monotonic()
        for _ in range(calls):
            flooder.send_message(dbus.lowlevel.MethodCallMessage(CONTROL_NAME, CONTROL_PATH, CONTROL_INTERFACE,
                                                                 "Toggle"))
        sent = time.monotonic() - started
        # Calls on one connection are handled in order: this answer comes after the flood's.
        properties = dbus.Interface(flooder.get_object(CONTROL_NAME, CONTROL_PATH), "org.freedesktop.DBus.Properties")
        properties.Get(CONTROL_INTERFACE, "Active", timeout=120)
        handled = time.monotonic() - started
        wait_until(lambda: not control_interface().Get(CONTROL_INTERFACE, "Active",
                                                         dbus_interface="org.freedesktop.DBus.Properties"),
                   what="the even number of toggles ending inactive")
        longest = probe.stop()

        # The last state's notification, then a marker: once that arrived, nothing else is on the way.
        states = ('string "Stayvane Activated"', 'string "Stayvane Deactivated"')
        wait_until(lambda: monitored().rfind(states[0]) <= monitored().rfind(states[1]), timeout=20,
                   what="the notification of the final state")
        marker("flood over")
        notify_calls.terminate()
        notify_calls.wait(10)
        summaries = ('string "Stayvane Activated"', 'string "Stayvane Deactivated"', 'string "Stayvane Error"')
        sent_by_program = sum(monitored().count(summary) for summary in summaries)
        displays = sum(1 for line in program.log() if line.startswith("[INFO] Virtual display created"))
        log_size = os.path.getsize(LOG)
        rotated = os.path.getsize(LOG + ".1") if os.path.exists(LOG + ".1") else 0

        self.assertTrue(program.running())
        figure(f"flood: {calls} Toggle calls sent in {sent:.1f} s, handled in {handled:.1f} s; longest answer to "
               f"Get Active during the flood {longest * 1000:.0f} ms; {sent_by_program} notifications sent; "
               f"{displays} virtual displays made; log {log_size} bytes (+ {rotated} rotated)")
        self.assertEqual(held(self.desktop, IDLE_INHIBITOR), [])
        self.assertEqual(Desktop.virtual_monitors(), [])
        # Generous bounds: the figures above are what matters.
        self.assertLess(longest, 5.0)
        self.assertLess(sent_by_program, 100)
        self.assertLess(displays, calls // 10)
        self.assertLessEqual(log_size, 1 << 20)
        self.assertEqual(program.kill(signal.SIGTERM), 0)

    def test_soak_of_ten_thousand_activations(self):
        cycles = int(os.environ.get("STAYVANE_SOAK_CYCLES", "10000"))
        Desktop.store_settings({"notificationsEnabled": False})
        program = self.start()
        stayvane = control_interface()

        def resident_kb():
            with open(f"/proc/{program.pid}/status") as f:
                return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))

        def open_fds():
            return len(os.listdir(f"/proc/{program.pid}/fd"))

        def cycle():
            stayvane.Activate()
            stayvane.Deactivate()

        def settled():
            # Answers to the last requests may still be on their way, each carrying an
            # inhibitor's file descriptor until it is given back: count once none is held.
            wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR) and not held(self.desktop, LID_INHIBITOR),
                       what="no idle or lid-switch inhibitor")
            return resident_kb(), open_fds()

        for _ in range(200):  # caches and pools settle first
            cycle()
        rss_before, fds_before = settled()
        started = time.monotonic()
        for _ in range(cycles):
            cycle()
        elapsed = time.monotonic() - started
        rss_after, fds_after = settled()

        self.assertTrue(program.running())
        self.assertEqual(Desktop.virtual_monitors(), [])
        figure(f"soak: {cycles} activate/deactivate cycles in {elapsed:.0f} s; resident "
               f"{rss_before} -> {rss_after} KB ({rss_after - rss_before:+d} KB); open files "
               f"{fds_before} -> {fds_after}; inhibitors held afterwards 0")
        self.assertLessEqual(fds_after, fds_before)
        if not SANITIZED:
            self.assertLess(rss_after - rss_before, 1024)
        self.assertEqual(program.kill(signal.SIGTERM), 0)



SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")
MARKUP = '<img src="/dev/zero">'
# A run that takes more is stopped: a tooltip reading /dev/zero would take the machine's memory.
MEMORY_CEILING_KB = (4096 if SANITIZED else 1536) * 1024


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith(field + ":"))


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def session_bus():
    """A connection of its own, so that what a row does to one cannot slow the next."""
    return dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])


class MemoryWatchdog(threading.Thread):
    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.fired = False
        self._stopping = threading.Event()

    def run(self):
        while not self._stopping.wait(0.02):
            try:
                if status_kb(self.pid, "VmRSS") > MEMORY_CEILING_KB:
                    self.fired = True
                    os.kill(self.pid, signal.SIGKILL)
                    return
            except (OSError, StopIteration):
                return

    def stop(self):
        self._stopping.set()
        self.join(5)


class Peers:
    """The programs one row attacks with, stopped when the row ends."""

    def __init__(self, cleanups):
        self.cleanups = cleanups

    def process(self, command, **options):
        process = subprocess.Popen(command, **options)

        def stop():
            process.kill()
            process.wait(10)
            for stream in (process.stdin, process.stdout):
                if stream:
                    stream.close()
        self.cleanups.callback(stop)
        return process

    def sleeper(self):
        return self.process(["sleep", "600"])

    def player(self, name, *arguments):
        player = self.process([os.path.join(SUPPORT, "mpris-player"), name, *arguments], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
        assert player.stdout.readline().strip() == "ready"
        return player

    def window(self, wm_class):
        window = self.process([os.path.join(SUPPORT, "x11-window"), wm_class.hex()], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
        assert window.stdout.readline().strip() == "ready"
        return window

    @staticmethod
    def tell(peer, command, timeout=120):
        """Sends a command and returns its answer's figure, if any."""
        peer.stdin.write(command + "\n")
        peer.stdin.flush()
        answer = wait_until(peer.stdout.readline, timeout=timeout, what=f"the answer to {command}").split()
        assert answer[0] == "ok", answer
        return int(answer[1]) if len(answer) > 1 else None

    def connection(self):
        bus = session_bus()
        self.cleanups.callback(bus.close)
        return bus


def send_call(bus, method, *arguments, signature=None):
    """A call to the program that nobody waits for."""
    message = dbus.lowlevel.MethodCallMessage(CONTROL_NAME, CONTROL_PATH, CONTROL_INTERFACE, method)
    if arguments:
        message.append(*arguments, signature=signature)
    bus.send_message(message)


def call(bus, method, *arguments, timeout=30):
    return bus.call_blocking(CONTROL_NAME, CONTROL_PATH, CONTROL_INTERFACE, method,
                             {"HoldForProcess": "us", "ActivateFor": "u"}.get(method, ""), arguments,
                             timeout=timeout)


def has_ended(pid):
    """Gone, or a zombie that nobody has reaped yet."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def log_files():
    return [path for path in (LOG, LOG + ".1", LOG + ".2", LOG + ".3") if os.path.exists(path)]


def keep_logs(row):
    """The program's log of a failing row, kept for a person to read."""
    os.makedirs(ARTIFACTS, exist_ok=True)
    for path in log_files():
        shutil.copy(path, os.path.join(ARTIFACTS, f"{row.replace(' ', '-')}-{os.path.basename(path)}"))


class HostilePeers(DesktopTestCase):
    """Peers that try to wedge, flood, exhaust or mislead the program: one row per attack,
    each on a fresh run with the settings it needs, and after every row the same checks —
    the control interface answers within 1 s, both bus connections answer, logind's lock is
    held while active, descriptors, memory and the log stay bounded, and what logind lists
    for us is printable and short. Each row prints its figures."""

    def test_hostile_peers(self):
        rows = [
            ("markup in names", {"triggerMedia": True, "triggerFullscreen": True}, self.markup_in_names),
            ("huge texts", {"triggerMedia": True}, self.huge_texts),
            ("descriptors run out", {"triggerMedia": True}, self.descriptors_run_out),
            ("playback storm", {"triggerMedia": True}, self.playback_storm),
            ("8192 logind locks in the Monitor tab", {}, self.many_logind_locks),
            ("hold flood from one connection", {}, self.hold_flood),
            ("long errors and an invalidation storm", {"triggerMedia": True}, self.invalidation_storm),
            ("retitle storm", {"triggerFullscreen": True}, self.retitle_storm),
            ("control characters in a window class", {"triggerFullscreen": True}, self.control_characters),
            ("100 001 app names", {"triggerApps": True, "triggerAppNames": [f"{i:x}" for i in range(100001)]},
             self.many_app_names),
            ("caller leaves without releasing", {}, self.caller_leaves),
            ("a connection lost anyway", {}, self.connection_lost),
            ("a restart during --while sleep 4", {}, self.restart_during_while),
            ("805 KB settings file", "805 KB", self.large_settings_file),
            ("restored timer ending in 1e300", {"lastActive": True, "lastActiveUntil": 1e300},
             self.restored_timer),
            ("restored timer 30 days away",
             {"lastActive": True, "lastActiveUntil": int(time.time()) + 30 * 24 * 3600}, self.restored_timer),
        ]
        only = os.environ.get("STAYVANE_HOSTILE_ROW")
        for name, settings, attack in rows:
            if only and only not in name:
                continue
            with self.subTest(row=name), contextlib.ExitStack() as cleanups:
                self.run_row(name, settings, attack, Peers(cleanups))

    def run_row(self, name, settings, attack, peers):
        Desktop.clear_settings()
        for path in log_files():
            os.remove(path)
        if settings == "805 KB":
            # Compact, as our own save writes it; indented it would be 1.1 MB.
            os.makedirs(os.path.dirname(SETTINGS), exist_ok=True)
            with open(SETTINGS, "w") as f:
                json.dump({f"k{i}": i for i in range(55200)}, f, separators=(",", ":"))
            settings = None
        started = time.monotonic()
        program = self.start(settings, timeout=90)
        start = time.monotonic() - started
        watchdog = MemoryWatchdog(program.pid)
        watchdog.start()
        probe = StallProbe()
        probe.start()
        failure = None
        try:
            detail = attack(program, peers)
            if isinstance(detail, tuple):  # the attack started the program again
                detail, program = detail
        except (AssertionError, dbus.exceptions.DBusException, subprocess.SubprocessError) as error:
            detail, failure = f"the attack failed: {str(error)[:300]}", error
        finally:
            longest = probe.stop()
            watchdog.stop()
        try:
            state = self.measure(program)
            figure(f"hostile row '{name}': {state['summary']}; started in {start:.1f} s; longest answer during "
                   f"the attack {longest * 1000:.0f} ms" + (f"; {detail}" if detail else ""))
            self.assertFalse(watchdog.fired, f"more than {MEMORY_CEILING_KB // 1024} MB resident")
            if failure:
                raise failure
            self.assertSurvived(state)
        except AssertionError:
            keep_logs(name)
            raise
        finally:
            if program.running():
                program.kill()

    def measure(self, program):
        """What every row is checked for, with a figure of each."""
        if not program.running():
            return {"summary": f"the program died (exit status {program.process.returncode})", "running": False}
        try:
            answer = wait_until(self.answer, timeout=10, what="an answer within 1 s")
        except AssertionError:
            answer = None
        names = self.connections_of(program.pid)
        answering = sum(self.pings(name) for name in names)
        locked = bool(answer and answer[1] and self.wait_held())
        ours = [row[2] for row in self.desktop.inhibitors() if row[1] == "Stayvane"]
        fds = descriptors(program.pid)
        resident, peak = status_kb(program.pid, "VmRSS"), status_kb(program.pid, "VmHWM")
        sizes = [os.path.getsize(path) for path in log_files()]
        started = any(self.logged_in(path, "Stayvane initialized") for path in log_files())
        summary = (("no answer within 1 s" if answer is None else f"answer {answer[0] * 1000:.0f} ms") +
                   f", {answering} of {len(names)} bus connections answer, resident {resident // 1024} MB (peak "
                   f"{peak // 1024} MB), {fds} descriptors, log {sum(sizes)} bytes in {len(sizes)} files"
                   f"{'' if started else ' without the start line'}, {len(ours)} locks of ours, longest reason "
                   f"{max(map(len, ours), default=0)} characters")
        return {"summary": summary, "running": True, "answer": answer, "names": names, "answering": answering,
                "locked": locked, "reasons": ours, "fds": fds, "resident": resident, "sizes": sizes,
                "started": started}

    def assertSurvived(self, state):
        self.assertTrue(state["running"], "the program died")
        self.assertIsNotNone(state["answer"], "no answer within 1 s")
        self.assertGreaterEqual(len(state["names"]), 2, "the session and the system bus connection")
        self.assertEqual(state["answering"], len(state["names"]), "a bus connection does not answer")
        self.assertTrue(state["locked"] or not state["answer"][1], "active without logind's lock")
        for reason in state["reasons"]:
            self.assertTrue(reason.isprintable() and len(reason) <= 512, reason[:200])
        self.assertLess(state["fds"], 256)
        if not SANITIZED:
            self.assertLess(state["resident"], 512 * 1024)
        self.assertTrue(all(size <= 1 << 20 for size in state["sizes"]), state["sizes"])
        self.assertTrue(state["started"], "the start line is gone from the log")

    def wait_held(self):
        try:
            return wait_until(lambda: held(self.desktop, IDLE_INHIBITOR), what="logind's lock while active")
        except AssertionError:
            return False

    @staticmethod
    def pings(name):
        bus = session_bus()
        try:
            bus.call_blocking(name, "/", "org.freedesktop.DBus.Peer", "Ping", "", (), timeout=1)
            return True
        except dbus.exceptions.DBusException:
            return False
        finally:
            bus.close()

    @staticmethod
    def answer():
        bus = session_bus()
        try:
            properties = dbus.Interface(bus.get_object(CONTROL_NAME, CONTROL_PATH, introspect=False),
                                        "org.freedesktop.DBus.Properties")
            started = time.monotonic()
            active = properties.Get(CONTROL_INTERFACE, "Active", timeout=1)
            return time.monotonic() - started, bool(active)
        except dbus.exceptions.DBusException:
            return None
        finally:
            bus.close()

    @staticmethod
    def connections_of(pid):
        bus = session_bus()
        try:
            daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                    "org.freedesktop.DBus")
            names = []
            for name in daemon.ListNames():
                if name.startswith(":"):
                    try:
                        if daemon.GetConnectionUnixProcessID(name) == pid:
                            names.append(str(name))
                    except dbus.exceptions.DBusException:
                        pass  # gone meanwhile
            return names
        finally:
            bus.close()

    @staticmethod
    def logged_in(path, text):
        with open(path, "rb") as f:
            return text.encode() in f.read()

    def wait_active(self):
        wait_until(lambda: held(self.desktop, IDLE_INHIBITOR), timeout=20, what="keep-awake held")

    # --- the attacks ----------------------------------------------------------------------

    def markup_in_names(self, program, peers):
        """A player's name, a fullscreen window's class and a hold's reason that are HTML
        reading /dev/zero, shown in the tray icon's tooltip."""
        peers.player("markup", "--identity", MARKUP, "--status", "Playing")
        window = peers.window(MARKUP.encode())
        peers.tell(window, "fullscreen")
        call(peers.connection(), "HoldForProcess", dbus.UInt32(peers.sleeper().pid), MARKUP)
        self.wait_active()
        wait_until(lambda: any(row[2].count(MARKUP) == 3 for row in held(self.desktop, IDLE_INHIBITOR)),
                   what="all three in the lock's reason")
        shown = set(run("xdotool", "search", "--onlyvisible", "--class", "stayvane", check=False).split())
        self.desktop.pointer_to(*self.desktop.tray_icon())
        wait_until(lambda: set(run("xdotool", "search", "--onlyvisible", "--class", "stayvane",
                                   check=False).split()) - shown, what="the tooltip")
        self.desktop.screenshot("hostile-tooltip")
        self.desktop.pointer_to(0, 0)
        return None

    def huge_texts(self, program, peers):
        """A 64 MiB hold reason, and a player whose every Get fails with a 40 MiB error."""
        bus = peers.connection()
        send_call(bus, "HoldForProcess", dbus.UInt32(peers.sleeper().pid), "r" * (64 << 20), signature="us")
        # Calls on one connection are handled in order: this one comes after the huge one.
        bus.call_blocking(CONTROL_NAME, CONTROL_PATH, "org.freedesktop.DBus.Properties", "Get", "ss",
                          (CONTROL_INTERFACE, "Active"), timeout=60)
        player = peers.player("huge", "--status", "Playing")
        peers.tell(player, "error-size " + str(40 << 20))
        peers.tell(player, "release")
        peers.player("huge2", "--status", "Playing")
        program.wait_for_log("Media player org.mpris.MediaPlayer2.huge2 did not give its", timeout=60)
        return None

    def descriptors_run_out(self, program, peers):
        """At a 1024-descriptor limit: holds of one child from many connections, a playback
        storm, then a message carrying descriptors; Activate must still take logind's lock."""
        subprocess.run(["prlimit", "--pid", str(program.pid), "--nofile=1024:1024"], check=True)
        sleeper = peers.sleeper()
        taken = refused = 0
        for _ in range(32):
            bus = peers.connection()
            for _ in range(16):
                try:
                    call(bus, "HoldForProcess", dbus.UInt32(sleeper.pid), "child")
                    taken += 1
                except dbus.exceptions.DBusException:
                    refused += 1
        storm = peers.tell(peers.player("storm", "--status", "Playing"), "storm 3")
        with open("/dev/null") as null:
            message = dbus.lowlevel.MethodCallMessage(CONTROL_NAME, CONTROL_PATH, CONTROL_INTERFACE, "Activate")
            message.append(*[dbus.types.UnixFd(null) for _ in range(16)], signature="h" * 16)
            peers.connection().send_message(message)
        call(peers.connection(), "Deactivate")
        self.assertTrue(call(peers.connection(), "Activate"))
        self.wait_active()
        return f"{taken} holds taken, {refused} refused, {storm} playback flips"

    def playback_storm(self, program, peers):
        """A player flipping between Playing and Paused as fast as the bus carries it."""
        self.desktop.logind_calls_clear()
        lines_before = len(program.log())
        player = peers.player("storm", "--status", "Playing")
        flips = peers.tell(player, "storm 10")
        # Signals of one sender arrive in order: once this one is applied, the storm is.
        peers.tell(player, "status Paused")
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=60, what="the lock released")
        inhibits = self.desktop.logind_calls("Inhibit")
        lines = len(program.log()) - lines_before
        self.assertLess(inhibits, 300)
        return f"{flips} flips in 10 s, {inhibits} logind Inhibit calls, {lines} log lines"

    def many_logind_locks(self, program, peers):
        """8192 logind locks of others, all different at every read, shown in the Monitor tab."""
        logind = dbus.SessionBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        logind.AddMethod("org.freedesktop.login1.Manager", "ListInhibitors", "", "a(ssssuu)",
                         "ret = list(self.locks) + [('idle', 'peer %d' % i, "
                         "'reason %d at %f' % (i, __import__('time').time()), 'block', 1000, 10000 + i) "
                         "for i in range(8192)]",
                         dbus_interface="org.freedesktop.DBus.Mock")
        peers.cleanups.callback(self.desktop.restart_logind)
        self.desktop.logind_calls_clear()
        self.desktop.select_tab("monitor")
        wait_until(lambda: self.desktop.logind_calls("ListInhibitors") >= 3, timeout=60,
                   what="three reads of the list while the tab is shown")
        self.desktop.screenshot("hostile-monitor-tab")
        return None

    def hold_flood(self, program, peers):
        """19 587 holds asked for from one connection without waiting."""
        bus = peers.connection()
        sleeper = peers.sleeper()
        started = time.monotonic()
        for _ in range(19586):
            send_call(bus, "HoldForProcess", dbus.UInt32(sleeper.pid), "flood", signature="us")
        try:
            call(bus, "HoldForProcess", dbus.UInt32(sleeper.pid), "flood", timeout=300)
        except dbus.exceptions.DBusException:
            pass  # refused: the bound is reached
        handled = time.monotonic() - started
        holds = sum(line.startswith("[INFO] Hold started: flood") for line in program.log())
        self.assertLessEqual(holds, 64)
        return f"handled in {handled:.1f} s, {holds} holds taken"

    def invalidation_storm(self, program, peers):
        """A player whose Get fails with a 1 MiB error text, invalidating its status as fast
        as it can: each invalidation asks again and gets the error."""
        player = peers.player("errors", "--status", "Playing")
        self.wait_active()
        peers.tell(player, "error-size " + str(1 << 20))
        signals = peers.tell(player, "invalidate 5")
        # Comes after every answer to the Gets the storm asked for.
        peers.tell(player, "status Paused")
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=120, what="the lock released")
        return f"{signals} invalidations"

    def retitle_storm(self, program, peers):
        """The fullscreen window retitles itself as fast as the X server takes it."""
        window = peers.window(b"Storm")
        peers.tell(window, "fullscreen")
        self.wait_active()
        titles = peers.tell(window, "retitle 12")
        # The X server sends the events in order: once this one is applied, the storm is.
        peers.tell(window, "windowed")
        # Millions of events are still on their way to the program; on a loaded machine taking
        # them all in takes a while.
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=300, what="the lock released")
        return f"{titles} titles set in 12 s"

    def control_characters(self, program, peers):
        """A fullscreen window class with ESC, line breaks and 16 KiB of text."""
        window = peers.window(b"\x1b[31mred\nsecond line\r\t" + b"A" * 16384)
        peers.tell(window, "fullscreen")
        self.wait_active()
        return None

    def many_app_names(self, program, peers):
        """The list of apps that keep awake, 100 001 names long: the start, and the stalls
        while it looks for them (every 10 s)."""
        time.sleep(12)  # the probe measures what two rounds of looking cost
        return None

    def connection_lost(self, program, peers):
        """Descriptors sent along with a message while the program may open hardly any: libdbus
        drops the connection. The program says so, starts anew in its place and takes up the
        user's activation again."""
        self.assertTrue(call(peers.connection(), "Activate"))
        self.wait_active()
        with open(f"/proc/{program.pid}/limits") as f:
            hard = next(line for line in f if line.startswith("Max open files")).split()[4]
        subprocess.run(["prlimit", "--pid", str(program.pid), f"--nofile={descriptors(program.pid) + 2}:{hard}"],
                       check=True)
        with open("/dev/null") as null:
            message = dbus.lowlevel.MethodCallMessage(CONTROL_NAME, CONTROL_PATH, CONTROL_INTERFACE, "Activate")
            message.append(*[dbus.types.UnixFd(null) for _ in range(16)], signature="h" * 16)
            peers.connection().send_message(message)
        program.wait_for_log("Lost the connection to the session bus; starting again to connect anew")
        wait_until(lambda: program.log().count("[INFO] Stayvane initialized (mode=manual)") == 2, timeout=30,
                   what="the second start")
        program.wait_for_log("Restoring last state: active")
        self.wait_active()
        return None

    def restart_during_while(self, program, peers):
        """The program is killed and started again while `stayvane --while sleep 4` runs. The
        hold was not the user's own activation: the new run resumes none (no endless
        activation, no virtual display), and once the command ends nothing holds."""
        client = peers.process([BINARY, "--while", "--", "sleep", "4"], stderr=subprocess.DEVNULL)
        program.wait_for_log(f"Hold started: sleep is running (PID {client.pid})")
        self.wait_active()
        program.kill()
        restarted = self.desktop.start()
        restarted.wait_for_log("Stayvane initialized", timeout=30)
        self.assertEqual(client.wait(30), 0)
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=20, what="nothing held")
        self.assertEqual(Desktop.virtual_monitors(), [])
        self.assertFalse(restarted.has_logged("Restoring last state: active"))
        return None, restarted

    def large_settings_file(self, program, peers):
        """An 805 KB settings file, changed once: our own save must stay readable, so the next
        start keeps every setting."""
        self.desktop.select_tab("settings")
        self.desktop.click_panel(SETTINGS_SWITCHES["notificationsEnabled"])
        wait_until(lambda: Desktop.settings().get("notificationsEnabled") is False, what="the change saved")
        size = os.path.getsize(SETTINGS)
        program.kill(signal.SIGTERM)
        restarted = self.desktop.start()
        restarted.wait_for_log("Stayvane initialized", timeout=30)
        self.assertFalse(os.path.exists(SETTINGS + ".corrupt"))
        self.assertIs(Desktop.settings().get("notificationsEnabled"), False)
        self.assertEqual(Desktop.settings().get("k53999"), 53999)
        return f"saved file {size} bytes", restarted

    def restored_timer(self, program, peers):
        """A timed activation to resume whose end is far off: it resumes for one week at most."""
        program.wait_for_log("Restoring last state: active")
        remaining = wait_until(lambda: control_interface().Get(CONTROL_INTERFACE, "RemainingSeconds",
                                                               dbus_interface="org.freedesktop.DBus.Properties"),
                               what="a timed activation")
        self.assertLessEqual(remaining, 7 * 24 * 3600)
        return f"resumed with {remaining} s left"

    def caller_leaves(self, program, peers):
        """A caller takes a hold and closes its connection; its process lives on."""
        bus = session_bus()
        call(bus, "HoldForProcess", dbus.UInt32(peers.sleeper().pid), "left behind")
        self.wait_active()
        bus.close()
        program.wait_for_log("Hold ended: left behind is running")
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), what="the lock released")
        return None



class HostileWhileParents(DesktopTestCase):
    """`stayvane --while` started by a parent that ignores SIGCHLD, or sent signals that end
    a process: the client reports the command's real status, passes the signal on, and
    leaves no hold behind."""

    def test_while_under_hostile_parents(self):
        program = self.start()
        command = ["sh", "-c", "echo $$; exec sleep 60"]
        rows = [
            ("parent ignores SIGCHLD: false", ["false"], True, None, 1),
            ("parent ignores SIGCHLD: exit 42", ["sh", "-c", "exit 42"], True, None, 42),
            ("SIGHUP to the client", command, False, signal.SIGHUP, 128 + signal.SIGHUP),
            ("SIGUSR1 to the client", command, False, signal.SIGUSR1, 128 + signal.SIGUSR1),
            ("SIGALRM to the client", command, False, signal.SIGALRM, 128 + signal.SIGALRM),
        ]
        for name, arguments, ignore_sigchld, sent, status in rows:
            with self.subTest(row=name):
                ignore = (lambda: signal.signal(signal.SIGCHLD, signal.SIG_IGN)) if ignore_sigchld else None
                client = subprocess.Popen([BINARY, "--while", "--", *arguments], stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True, preexec_fn=ignore)
                try:
                    if sent:
                        command_pid = int(client.stdout.readline())
                        program.wait_for_log(f"Hold started: sh is running (PID {client.pid})")
                        client.send_signal(sent)
                    self.assertEqual(client.wait(20), status, client.stderr.read())
                    if sent:
                        wait_until(lambda: has_ended(command_pid), what="the command ended")
                    wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), what="no hold left")
                finally:
                    if client.poll() is None:
                        client.kill()
                        client.wait(10)
                figure(f"--while row '{name}': exit status {client.returncode}")
        self.assertEqual(program.kill(signal.SIGTERM), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
