# SPDX-License-Identifier: GPL-3.0-or-later
"""The tray host comes and goes under a running Stayvane (Xvfb, trayer as the XEmbed tray,
none at start): the panel stands in as a window with the hint while there is no tray, and
closes into the icon when one appears."""

import json
import os
import re
import subprocess
import time
import unittest

from desktop import ARTIFACTS, DesktopTestCase, run, wait_until

TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "200",
          "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--transparent", "false",
          "--tint", "0x808080"]


def panel_window():
    """(window id, framed) of the panel while it is shown: framed is true for the stand-in
    window, listed in the taskbar, and false for the tray's popup."""
    for window in run("xdotool", "search", "--onlyvisible", "--class", "stayvane", check=False).split():
        geometry = run("xdotool", "getwindowgeometry", window, check=False)
        if re.search(r"Geometry: 320x\d+", geometry):
            state = run("xprop", "-id", window, "_NET_WM_STATE", check=False)
            return window, "SKIP_TASKBAR" not in state
    return None


class TrayStories(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.trayer = None

    def tearDown(self):
        self.stop_tray()
        super().tearDown()

    def start_tray(self):
        self.trayer = subprocess.Popen(TRAYER, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return time.monotonic()

    def stop_tray(self):
        if self.trayer:
            self.trayer.kill()
            self.trayer.wait(5)
            self.trayer = None

    def wait_for_window(self, framed, what):
        return wait_until(lambda: (lambda w: w if w and w[1] == framed else None)(panel_window()),
                          timeout=20, what=what)

    def test_tray_started_late_then_killed(self):
        program = self.start()

        # No tray: the panel is a framed window, and the hint is sent once.
        program.wait_for_log("No system tray found; the panel opens as a window", timeout=20)
        self.wait_for_window(True, "the panel as a window")
        self.desktop.screenshot("without-tray")

        # A tray that starts takes over within seconds: the window closes into its icon.
        started = self.start_tray()
        self.desktop.tray_icon()
        wait_until(lambda: panel_window() is None, timeout=20, what="the window to close into the icon")
        with open(os.path.join(ARTIFACTS, "tray-report.json"), "w", encoding="utf-8") as f:
            json.dump({"seconds from the tray's start to the window closed": round(time.monotonic() - started, 2)},
                      f)
        program.wait_for_log("A system tray appeared; the panel opens from its icon")
        self.desktop.open_panel()
        self.assertEqual(panel_window()[1], False, "from the tray the panel is a popup, not in the taskbar")
        self.desktop.screenshot("tray-popup")
        self.desktop.key("Escape")
        wait_until(lambda: panel_window() is None, what="the popup to close")

        # The tray goes: the window comes back with its hint.
        self.stop_tray()
        program.wait_for_log("The system tray went away")
        self.wait_for_window(True, "the window to come back")
        self.desktop.screenshot("tray-gone")

        # And once more: a tray again takes the window back into the icon.
        self.start_tray()
        self.desktop.tray_icon()
        wait_until(lambda: panel_window() is None, timeout=20, what="the window to close again")

        hints = [body for _, body in self.desktop.notifications() if body.startswith("No system tray found")]
        self.assertEqual(len(hints), 1, "the hint is sent once however often the tray goes")
        self.assertTrue(program.running())


if __name__ == "__main__":
    unittest.main()
