# SPDX-License-Identifier: GPL-3.0-or-later
"""The services Stayvane talks to restart or change under it: it keeps running, its state
follows what the services hold afterwards, and the log says what happened."""

import os
import signal
import subprocess
import unittest

from desktop import (AGGREGATE_SINK, AUDIO_ROUTING_SWITCH, IDLE_INHIBITOR, LID_INHIBITOR, Desktop, DesktopTestCase,
                     control, held, wait_until)

FIRST_PULSE_PID = os.environ.get("STAYVANE_PULSE_PID")


def tearDownModule():
    # A restarted pulseaudio is not one the test runner knows about.
    pid = os.environ.get("STAYVANE_PULSE_PID")
    if pid and pid != FIRST_PULSE_PID:
        os.kill(int(pid), signal.SIGTERM)


class ServiceRestarts(DesktopTestCase):
    def test_pulseaudio_restarted_while_routing(self):
        program = self.start()
        self.desktop.select_tab("audio")
        self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
        wait_until(lambda: Desktop.default_sink() == AGGREGATE_SINK, what="the combined sink as default")
        self.assertIn("audioOriginalOutputDeviceID", Desktop.settings())
        detections = sum("Capture sink detected" in line for line in program.log())

        Desktop.restart_pulseaudio()
        program.wait_for_log("Audio routing ended: the aggregate device is gone; output device")
        self.assertTrue(program.running())
        self.assertEqual(Desktop.default_sink(), "speakers")
        self.assertNotIn(AGGREGATE_SINK, Desktop.sinks())
        # The new server may list the user's output and our sink only a while after it answers.
        wait_until(lambda: "audioOriginalOutputDeviceID" not in Desktop.settings(), timeout=30,
                   what="the recovery key gone")
        wait_until(lambda: sum("Capture sink detected" in line for line in program.log()) > detections, timeout=30,
                   what="the driver detected on the new server")
        self.desktop.screenshot("audio-after-pulseaudio-restart")

        # The switch shows routing off: one click routes again on the new server.
        self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
        wait_until(lambda: Desktop.default_sink() == AGGREGATE_SINK, what="routing again")
        self.desktop.click_panel(AUDIO_ROUTING_SWITCH)
        wait_until(lambda: Desktop.default_sink() == "speakers", what="the speakers as default again")
        self.assertNotIn(AGGREGATE_SINK, Desktop.sinks())

    def test_logind_restarted_while_active(self):
        program = self.start({"operationMode": "auto", "virtualDisplayOnActivation": True})
        wait_until(lambda: held(self.desktop, LID_INHIBITOR), what="the lid-switch inhibitor")
        control("--activate")
        program.wait_for_log("Activated:")
        # One lid switch lock for automatic mode, the virtual display and "Prevent Lid Sleep",
        # named as the idle one.
        by_user = "Stayvane: kept awake by the user"
        wait_until(lambda: [row[2] for row in held(self.desktop, LID_INHIBITOR)] == [by_user],
                   what="one lid-switch inhibitor named by keep-awake")

        self.desktop.restart_logind()
        program.wait_for_log("logind restarted: idle inhibitor taken again")
        program.wait_for_log("logind restarted: handle-lid-switch inhibitor taken again")
        wait_until(lambda: len(held(self.desktop, IDLE_INHIBITOR)) == 1 and
                   [row[2] for row in held(self.desktop, LID_INHIBITOR)] == [by_user],
                   what="every inhibitor taken again")
        self.assertEqual(control("--status"), "active")

        # A logind that refuses: sleep is no longer prevented, while the display keeps the
        # program active.
        self.desktop.replace_logind_with_refusing_one()
        program.wait_for_log("logind restarted: idle inhibitor could not be taken again")
        program.wait_for_log("System sleep prevention lost")
        self.assertTrue(program.running())
        self.assertEqual(control("--status"), "active")
        self.assertEqual(len(Desktop.virtual_monitors()), 1)
        control("--deactivate")
        program.wait_for_log("Deactivated")
        self.assertEqual(Desktop.virtual_monitors(), [])
        self.assertEqual(control("--status"), "inactive")

    def test_upower_restarted(self):
        program = self.start({"operationMode": "auto"})
        program.wait_for_log("Clamshell monitoring started")
        # The new UPower reports a closed lid without any change signal.
        self.desktop.restart_upower(lid_closed=True)
        program.wait_for_log("Lid source restarted, reading the lid again")
        program.wait_for_log("Auto mode: lid closed, activating...")
        program.wait_for_log("Activated")
        # Changes of the new UPower still arrive.
        self.desktop.set_lid(False)
        program.wait_for_log("Auto mode: lid opened, deactivating...")
        program.wait_for_log("Deactivated")
        self.assertEqual(held(self.desktop, IDLE_INHIBITOR), [])

    def test_virtual_monitor_deleted_from_outside(self):
        program = self.start({"virtualDisplayOnActivation": True})
        control("--activate")
        program.wait_for_log("Activated:")
        self.assertEqual(len(Desktop.virtual_monitors()), 1)
        subprocess.run(["xrandr", "--delmonitor", "Stayvane Virtual Display"], check=True)
        program.wait_for_log("Virtual display terminated by system")
        self.assertEqual(Desktop.virtual_monitors(), [])
        # Sleep is still prevented, so the program stays active; the display's end is
        # known, so deactivating and activating again make a new one.
        self.assertEqual(control("--status"), "active")
        self.assertTrue(held(self.desktop, IDLE_INHIBITOR))
        control("--deactivate")
        program.wait_for_log("Deactivated")
        self.assertEqual(control("--status"), "inactive")
        control("--activate")
        wait_until(lambda: len(Desktop.virtual_monitors()) == 1, what="a new virtual display")
        self.assertEqual(control("--status"), "active")


if __name__ == "__main__":
    unittest.main(verbosity=2)
