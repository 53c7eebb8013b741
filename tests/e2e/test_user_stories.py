# SPDX-License-Identifier: GPL-3.0-or-later
"""Stayvane as a person uses it: driven through the tray icon, the panel, the keyboard and
the lid, and checked only through what the desktop holds afterwards."""

import os
import signal
import subprocess
import unittest

from desktop import (AGGREGATE_SINK, AUDIO_ROUTING_SWITCH, AWAKE_MASTER_SWITCH, BINARY, DISPLAY_CREATE,
                     DISPLAY_PRESETS, DISPLAY_REMOVE, IDLE_INHIBITOR, LID_INHIBITOR, QUIT, SETTINGS, SETTINGS_SWITCHES,
                     Desktop, DesktopTestCase, control, held, wait_until)



class UserStories(DesktopTestCase):
    def assertNothingHeld(self):
        self.assertEqual(held(self.desktop, IDLE_INHIBITOR), [])
        self.assertEqual(Desktop.virtual_monitors(), [])

    def test_first_start_without_settings(self):
        program = self.start()
        self.assertTrue(program.has_logged("Stayvane initialized (mode=manual)"))
        self.desktop.tray_icon()
        self.desktop.open_panel()
        self.desktop.screenshot("first-start")
        self.assertNothingHeld()
        self.assertEqual(Desktop.default_sink(), "speakers")
        self.assertFalse(os.path.exists(SETTINGS), "nothing is written before the user changes something")
        self.assertEqual(program.kill(signal.SIGTERM), 0)

    def test_keep_awake_from_the_panel(self):
        program = self.start()
        self.desktop.click_panel(AWAKE_MASTER_SWITCH)
        wait_until(lambda: held(self.desktop, IDLE_INHIBITOR) and held(self.desktop, LID_INHIBITOR),
                   what="the idle and lid-switch inhibitors")
        # Until the desktop portal answers for the display, the header names what is pending and
        # the switch sits lower.
        program.wait_for_log("Display sleep prevention enabled", timeout=30)
        # Idle sleep and the lid only, and nobody else's lock: a suspend, shutdown or reboot
        # the user asks for still happens.
        self.assertEqual(sorted((what, who, mode) for what, who, _, mode in self.desktop.inhibitors()),
                         [("handle-lid-switch", "Stayvane", "block"), ("idle", "Stayvane", "block")])
        self.desktop.screenshot("awake-on")
        self.desktop.click_panel(AWAKE_MASTER_SWITCH)
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), what="the idle inhibitor to go")

    def test_other_program_holding_off_sleep(self):
        blocker = subprocess.Popen(["systemd-inhibit", "--who=Firefox", "--what=sleep:idle", "--why=playing video",
                                    "--mode=block", "sleep", "600"])
        try:
            wait_until(lambda: held(self.desktop, ("sleep:idle", "Firefox")), what="Firefox's inhibitor")
            self.start()
            self.desktop.logind_calls_clear()
            self.desktop.select_tab("monitor")
            wait_until(lambda: self.desktop.logind_calls("ListInhibitors"), what="the Monitor tab asking logind")
            self.desktop.screenshot("monitor-inhibitors")
        finally:
            blocker.kill()
            blocker.wait(5)

    def test_hotkey_toggles_activation(self):
        program = self.start({"hotkeyEnabled": True, "virtualDisplayOnActivation": True})
        program.wait_for_log("Hotkey listening started")
        # With the pointer on the tray icon the press also reaches one of our own windows:
        # it must still toggle once.
        Desktop.pointer_to(*self.desktop.tray_icon())
        Desktop.key("super+shift+c")
        program.wait_for_log("Activated: 1920x1080 @ 60Hz")
        self.assertEqual(len(Desktop.virtual_monitors()), 1)
        self.assertTrue(held(self.desktop, IDLE_INHIBITOR))
        self.assertEqual(control("--status"), "active")
        Desktop.key("super+shift+c")
        program.wait_for_log("Deactivated")
        self.assertNothingHeld()
        # The state's notification is replaced in place: the one left says what the state is now.
        wait_until(lambda: "Stayvane Deactivated" in [n[0] for n in Desktop.notifications()],
                   what="the deactivation notice")

    def test_lid_in_automatic_mode(self):
        program = self.start({"operationMode": "auto"})
        wait_until(lambda: held(self.desktop, LID_INHIBITOR), what="the lid-switch inhibitor")
        self.desktop.set_lid(True)
        program.wait_for_log("Auto mode: lid closed, activating...")
        program.wait_for_log("Activated without a virtual display")
        self.assertTrue(held(self.desktop, IDLE_INHIBITOR))
        self.desktop.set_lid(False)
        program.wait_for_log("Auto mode: lid opened, deactivating...")
        program.wait_for_log("Deactivated")
        self.assertNothingHeld()
        self.assertTrue(held(self.desktop, LID_INHIBITOR), "automatic mode keeps the lid switch")

    def test_activate_with_defaults_adds_no_monitor(self):
        """An activation with the defaults keeps awake without a screen; a display made in the
        Display tab alone keeps nothing awake."""
        program = self.start()
        before = Desktop.monitors()
        subprocess.run([BINARY, "--activate"], check=True, timeout=10)
        program.wait_for_log("Activated without a virtual display")
        wait_until(lambda: held(self.desktop, IDLE_INHIBITOR), what="the idle inhibitor")
        self.assertEqual(Desktop.monitors(), before)
        self.assertEqual(control("--status"), "active")
        subprocess.run([BINARY, "--deactivate"], check=True, timeout=10)
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), what="the idle inhibitor to go")

        self.desktop.select_tab("display")
        self.desktop.click_panel(DISPLAY_CREATE)
        program.wait_for_log("Virtual display created: 1920x1080 @ 60Hz")
        self.assertEqual(len(Desktop.virtual_monitors()), 1)
        status = subprocess.run([BINARY, "--status"], capture_output=True, text=True, timeout=10)
        self.assertEqual((status.stdout.strip(), status.returncode), ("inactive", 1))
        self.assertEqual(held(self.desktop, IDLE_INHIBITOR), [])
        self.desktop.screenshot("display-tab-display-only")
        self.desktop.click_panel(DISPLAY_REMOVE)
        wait_until(lambda: not Desktop.virtual_monitors(), what="the monitor removed")

    def test_virtual_display_of_each_preset(self):
        program = self.start()
        for preset, width, height in (("1080p", 1920, 1080), ("1440p", 2560, 1440), ("4K", 3840, 2160)):
            with self.subTest(preset=preset):
                self.desktop.select_tab("display")
                self.desktop.click_panel(DISPLAY_PRESETS[preset])
                wait_until(lambda: Desktop.settings().get("displayWidth") == width, what="the preset saved")
                self.desktop.click_panel(DISPLAY_CREATE)
                program.wait_for_log(f"Virtual display created: {width}x{height} @ 60Hz")
                monitors = Desktop.virtual_monitors()
                self.assertEqual(len(monitors), 1)
                # High density: half the physical size of a plain display.
                self.assertIn(f" {width}/300x{height}/170+1920+0", monitors[0])
                self.desktop.screenshot(f"display-{preset}")
                self.desktop.click_panel(DISPLAY_REMOVE)
                wait_until(lambda: not Desktop.virtual_monitors(), what="the monitor removed")
                self.assertTrue(program.has_logged("Virtual display destroyed"))

    def test_every_setting_survives_a_restart(self):
        program = self.start()
        self.desktop.select_tab("settings")
        for name in SETTINGS_SWITCHES:
            self.desktop.click_panel(SETTINGS_SWITCHES[name])
        self.desktop.select_tab("display")
        self.desktop.click_panel(DISPLAY_PRESETS["1440p"])
        changed = {"restoreLastConfig": False, "hotkeyEnabled": True, "notificationsEnabled": False,
                   "showInDock": True, "autoActivateOnLaunch": True, "displayWidth": 2560, "displayHeight": 1440,
                   "displayHiDPI": True}
        wait_until(lambda: all(Desktop.settings().get(k) == v for k, v in changed.items()),
                   what="every change saved")
        autostart = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "org.stayvane.Stayvane.desktop")
        self.assertTrue(os.path.exists(autostart))
        self.assertEqual(program.kill(signal.SIGTERM), 0)

        program = self.start()
        self.assertEqual({k: Desktop.settings().get(k) for k in changed}, changed)
        program.wait_for_log("Hotkey listening started")
        program.wait_for_log("Activated without a virtual display")
        self.assertTrue(os.path.exists(autostart))
        self.desktop.select_tab("settings")
        self.desktop.screenshot("settings-after-restart")

    def test_timed_activation_resumes_after_a_crash(self):
        program = self.start()
        subprocess.run([BINARY, "--activate", "--for", "90m"], check=True)
        program.wait_for_log("Active for 5400 s")
        program.kill()
        # Started again, it keeps the machine awake for what is left of the 90 minutes.
        program = self.start()
        program.wait_for_log("Restoring last state: active")
        program.wait_for_log("Active for ")
        left = [int(line.split("Active for ")[1].split()[0]) for line in program.log() if "Active for " in line]
        self.assertTrue(5300 < left[-1] <= 5400, left)
        wait_until(lambda: held(self.desktop, IDLE_INHIBITOR), what="the idle inhibitor")
        self.assertEqual(control("--status"), "active")
        self.assertEqual(program.kill(signal.SIGTERM), 0)

    def test_route_and_unroute_audio(self):
        self.start()
        self.desktop.select_tab("audio")
        self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
        wait_until(lambda: Desktop.default_sink() == AGGREGATE_SINK, what="the combined sink as default")
        self.assertIn("audioOriginalOutputDeviceID", Desktop.settings())
        self.desktop.screenshot("audio-routing")
        self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
        wait_until(lambda: Desktop.default_sink() == "speakers", what="the speakers as default again")
        self.assertNotIn(AGGREGATE_SINK, Desktop.sinks())
        self.assertNotIn("audioOriginalOutputDeviceID", Desktop.settings())

    def test_quit_while_active(self):
        program = self.start()
        subprocess.run([BINARY, "--activate"], check=True)
        program.wait_for_log("Activated")
        self.desktop.click_panel(QUIT)
        self.assertEqual(program.wait(), 0)
        self.assertTrue(program.has_logged("Deactivated"))
        self.assertNothingHeld()
        wait_until(lambda: "Stayvane Deactivated" in [n[0] for n in Desktop.notifications()],
                   what="the deactivation notice")

    def test_terminated_while_active_and_routing(self):
        program = self.start({"virtualDisplayOnActivation": True})
        subprocess.run([BINARY, "--activate"], check=True)
        program.wait_for_log("Activated:")
        self.desktop.select_tab("audio")
        self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
        wait_until(lambda: Desktop.default_sink() == AGGREGATE_SINK, what="the combined sink as default")
        self.assertTrue(held(self.desktop, IDLE_INHIBITOR))
        self.assertEqual(len(Desktop.virtual_monitors()), 1)
        self.assertEqual(program.kill(signal.SIGTERM), 0)
        self.assertNothingHeld()
        self.assertNotIn(AGGREGATE_SINK, Desktop.sinks())
        self.assertEqual(Desktop.default_sink(), "speakers")
        self.assertNotIn("audioOriginalOutputDeviceID", Desktop.settings())


if __name__ == "__main__":
    unittest.main(verbosity=2)
