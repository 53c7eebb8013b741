# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults Stayvane must survive without losing anything: kills at random moments, hung
services, hostile settings files, and thousands of activations. Each prints its figure."""

import json
import os
import random
import signal
import subprocess
import threading
import time
import unittest

import dbus

from desktop import (AGGREGATE_SINK, ARTIFACTS, AUDIO_ROUTING_SWITCH, BINARY, IDLE_INHIBITOR, LID_INHIBITOR, LOG,
                     SETTINGS, SETTINGS_SWITCHES, Desktop, DesktopTestCase, held, wait_until)

CONTROL_NAME = "org.stayvane.Stayvane"
CONTROL_PATH = "/org/stayvane/Stayvane1"
CONTROL_INTERFACE = "org.stayvane.Stayvane1"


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
            program = self.start({"restoreLastConfig": False} if cycle == 0 else None)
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
        if os.environ.get("STAYVANE_SANITIZED") != "1":
            self.assertLess(rss_after - rss_before, 1024)
        self.assertEqual(program.kill(signal.SIGTERM), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
