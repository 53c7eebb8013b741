# SPDX-License-Identifier: GPL-3.0-or-later
"""Stayvane on a real desktop (with-services --gnome or --kde), used as a person uses it and
checked through what the desktop itself reports: its tray watcher, its screen, its windows,
its own power manager and its shortcut registry.

What the desktop reported (start time, inhibitors during and after activation, hotkey state)
is kept in ARTIFACTS/desktop-report.json.
"""

import json
import os
import signal
import time
import unittest

import real_desktop
from desktop import ARTIFACTS, PANEL_WIDTH, Desktop, Stayvane, blocking_locks, control, wait_until
from real_desktop import APP_ID, ICON_STROKE, light, near, settle

REPORT = os.path.join(ARTIFACTS, "desktop-report.json")
# The desktop's answer to the hotkey, as the program logs it.
HOTKEY_STATES = ("Global hotkey bound by the desktop", "Global hotkey not bound by the desktop",
                 "Global hotkey unavailable:")
CYCLES = 10
# Mutter 43 keeps about 40-55 MB of gnome-shell for every virtual monitor made: a hundred
# cycles are what the bench can afford.
DISPLAY_CYCLES = 100


def record(key, value):
    report = {}
    if os.path.exists(REPORT):
        with open(REPORT, encoding="utf-8") as f:
            report = json.load(f)
    report[key] = value
    os.makedirs(ARTIFACTS, exist_ok=True)
    with open(REPORT, "w", encoding="utf-8") as f:
        json.dump(report, f, indent=2, default=str)


def load_tests(loader, tests, pattern):
    """The tray story first: GNOME's AppIndicator extension can leave an earlier run's icon
    drawn after monitors came and went (the activation and display stories), which would
    hide the new one."""
    names = loader.getTestCaseNames(DesktopStories)
    first = "test_tray_item_registered_and_drawn"
    return unittest.TestSuite(DesktopStories(name) for name in [first] + [n for n in names if n != first])


class DesktopStories(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = real_desktop.current()
        record("desktop", cls.desktop.name)
        record("start seconds", cls.desktop.start_seconds)

    def setUp(self):
        Desktop.clear_settings()
        self.programs = []

    def tearDown(self):
        for number, program in enumerate(self.programs):
            os.makedirs(ARTIFACTS, exist_ok=True)
            with open(os.path.join(ARTIFACTS, f"{self._testMethodName}-{number}.log"), "w",
                      encoding="utf-8") as f:
                f.write("\n".join(program.log()) + "\n")
            if program.running():
                program.kill(signal.SIGTERM)
            # The next story starts with the tray as it was.
            settle(lambda: self.desktop.tray_item_of(program.pid) is None, "the tray item to go")

    def start(self, settings=None):
        if settings is not None:
            Desktop.store_settings(settings)
        program = Stayvane()
        self.programs.append(program)
        program.wait_for_log("Stayvane initialized", timeout=30)
        return program

    def our_windows(self):
        return [w for w in self.desktop.windows() if "stayvane" in w[1].lower()]

    def settled_tray(self):
        """A picture whose tray area no longer changes: the icon of an earlier run is gone
        from it, not only from the tray watcher."""
        previous = []

        def unchanged():
            shot = self.desktop.screenshot()
            same = previous and not shot.changed(previous[-1], self.desktop.tray_area)
            previous.append(shot)
            return shot if same else None

        return settle(unchanged, "the tray to stay the same between two pictures")

    def test_tray_item_registered_and_drawn(self):
        self.desktop.show_desktop()
        before = self.settled_tray()
        program = self.start()
        item = settle(lambda: self.desktop.tray_item_of(program.pid), "Stayvane's item in the tray watcher")
        tooltip = self.desktop.item_property(item, "ToolTip")
        self.assertEqual(tooltip[2], "Stayvane: Idle", "the tooltip names the program and its state")

        def icon_drawn():
            after = self.desktop.screenshot()
            changed = [colour for _, colour in after.changed(before, self.desktop.tray_area)]
            if any(near(c, ICON_STROKE) for c in changed) and any(light(c) for c in changed):
                return after
            return None

        try:
            after = settle(icon_drawn, "the icon's colours in the tray", timeout=20)
        except AssertionError:
            self.desktop.screenshot().save(f"{self.desktop.name}-tray-not-drawn")
            raise
        finally:
            before.save(f"{self.desktop.name}-tray-before")
        after.save(f"{self.desktop.name}-tray-after")

    def test_show_opens_the_panel(self):
        program = self.start()
        settle(lambda: self.desktop.tray_item_of(program.pid), "Stayvane's item in the tray watcher")
        self.assertEqual(self.our_windows(), [], "the panel is closed at start")
        control("--show")
        windows = settle(self.our_windows, "the panel among the desktop's windows")
        self.assertEqual([(w[0], w[2]) for w in windows], [("Stayvane", PANEL_WIDTH)])
        self.desktop.screenshot().save(f"{self.desktop.name}-panel")

    def test_activation_held_by_the_desktops_power_manager(self):
        self.start()
        before = self.desktop.inhibitors()
        nothing = {"idle": False, "suspend": False}
        self.assertEqual(self.desktop.inhibits(), nothing, f"inhibited before activation: {before}")
        # gnome-session would make its suspend flag a logind sleep lock: on GNOME the session
        # is kept from going idle instead, which also holds off gnome-settings-daemon's idle
        # suspend. PowerDevil holds off its idle suspend without a logind lock.
        held_off = {"idle": True, "suspend": not isinstance(self.desktop, real_desktop.Gnome)}
        for cycle in range(CYCLES):
            control("--activate")
            settle(lambda: self.desktop.inhibits() == held_off,
                   f"the desktop to hold off {held_off} (activation {cycle + 1})")
            held = [i for i in self.desktop.inhibitors() if i not in before]
            if cycle == 0:
                record("inhibitors while active", held)
                record("logind while active", real_desktop.logind_inhibitors())
                # The check finds each of our logind locks in the list logind gives.
                doctor = control("--doctor")
                record("--doctor while active", doctor.splitlines())
                self.assertIn("logind lists our idle lock", doctor)
                self.assertNotIn("does not list", doctor)
            self.assert_held_by_us(held)
            # Whatever the desktop asked logind for on our behalf came before its answer.
            self.assertEqual(blocking_locks(real_desktop.logind_inhibitors()), [],
                             "a suspend, shutdown or reboot the user asks for stays possible")
            control("--deactivate")
            settle(lambda: self.desktop.inhibits() == nothing and self.desktop.inhibitors() == before,
                   f"every inhibitor to go (deactivation {cycle + 1})")
        record("inhibitors after deactivation", self.desktop.inhibitors())
        self.assertEqual(control("--status"), "inactive")

    def assert_held_by_us(self, held):
        self.assertTrue(held, "a new inhibitor while active")
        if isinstance(self.desktop, real_desktop.Gnome):
            ours = [i for i in held if i[0] == APP_ID]
            self.assertEqual(ours, held, "every new inhibitor is Stayvane's")
            flags = 0
            for _, flag, _ in ours:
                flags |= flag
            self.assertEqual(flags, real_desktop.Gnome.INHIBIT_IDLE, "idle, never suspend or logout")

    def test_tray_extension_enabled_late_then_disabled(self):
        """GNOME's tray is an extension the user may switch on after Stayvane started, and off
        again: the window stands in while it is off and closes into the icon once it is on."""
        if not isinstance(self.desktop, real_desktop.Gnome):
            self.skipTest("the tray host is an extension on GNOME only")
        self.desktop.set_tray_extension(False)
        try:
            program = self.start()
            program.wait_for_log("No system tray found; the panel opens as a window", timeout=30)
            windows = settle(self.our_windows, "the panel as a window")
            # A framed window: its decorations come on top of the panel's width.
            self.assertEqual([w[0] for w in windows], ["Stayvane"])
            self.assertGreaterEqual(windows[0][2], PANEL_WIDTH)
            self.desktop.screenshot().save("gnome-without-tray")

            switched_on = time.monotonic()
            self.desktop.set_tray_extension(True)
            settle(lambda: self.desktop.tray_item_of(program.pid), "Stayvane's item in the tray watcher")
            settle(lambda: self.our_windows() == [], "the window to close into the icon")
            record("seconds from the extension switched on to the window closed",
                   round(time.monotonic() - switched_on, 1))
            program.wait_for_log("A system tray appeared; the panel opens from its icon")

            self.desktop.set_tray_extension(False)
            program.wait_for_log("The system tray went away")
            settle(self.our_windows, "the window to come back")
        finally:
            self.desktop.set_tray_extension(True)

    def test_hotkey_state_matches_the_desktop(self):
        program = self.start({"hotkeyEnabled": True})

        def answer():
            return next((line for line in program.log() for state in HOTKEY_STATES if state in line), None)

        # The portal gets the bus's whole timeout to answer.
        state = settle(answer, "the program's word on the desktop's answer", timeout=40)
        bound = self.desktop.bound_shortcuts()
        record("hotkey", {"program": state, "desktop bound": bound})
        if HOTKEY_STATES[0] in state:
            self.assertTrue(bound, "the program says bound; the desktop bound nothing")
        else:
            self.assertEqual(bound, [], "the desktop bound the shortcut; the program says it is not")

    def test_hotkey_pressed_with_the_panel_closed(self):
        """The desktop delivers the key press: KDE's shortcut service signals our component,
        which the program registers when the hotkey is on; GNOME runs our command line from a
        custom shortcut of its keyboard settings, which the user adds with the Settings tab's
        button. Each press toggles keep-awake. (On GNOME the panel is opened only before
        keep-awake makes a virtual monitor.)"""
        gnome = isinstance(self.desktop, real_desktop.Gnome)
        self.desktop.show_desktop()
        if gnome:
            self.desktop.start_input()
        real_desktop.Accessibility.enable()
        program = self.start({"hotkeyEnabled": True})
        settings_row = f"{self.desktop.name}-settings-hotkey-row"
        if gnome:
            program.wait_for_log("Global hotkey not bound by the desktop", timeout=40)
            self.open_settings_tab(program)
            self.settled_screenshot().save(settings_row + "-before")
            self.add_to_gnome_shortcuts(program)
            self.settled_screenshot().save(settings_row)
            self.close_panel()
        program.wait_for_log("Global hotkey bound by the desktop", timeout=40)
        bound = settle(self.desktop.bound_shortcuts, "the desktop to list Stayvane's shortcut")
        self.assertEqual(self.our_windows(), [], "the panel is closed")

        presses = []
        for expected in ("active", "inactive"):
            self.desktop.press_hotkey()
            settle(lambda: control("--status") == expected, f"keep-awake {expected} after the key press")
            presses.append(f"key pressed -> {expected}")
        record("hotkey story", {"bound": bound, "presses": presses})
        if not gnome:
            self.open_settings_tab(program)
            self.settled_screenshot().save(settings_row)

    def add_to_gnome_shortcuts(self, program):
        real_desktop.Accessibility.press(program.pid, "Add to GNOME Shortcuts")
        settle(self.desktop.bound_shortcuts, "GNOME's keyboard settings to list Stayvane's shortcut")

    def open_settings_tab(self, program):
        control("--show")
        settle(self.our_windows, "the panel among the desktop's windows")
        # A press that lands while the new window is still being mapped is lost: again.
        for _ in range(3):
            real_desktop.Accessibility.press(program.pid, "Settings")
            try:
                return wait_until(lambda: real_desktop.Accessibility.button(program.pid, "Global Hotkey"),
                                  timeout=5, what="the Settings tab")
            except AssertionError:
                pass
        return settle(lambda: real_desktop.Accessibility.button(program.pid, "Global Hotkey"), "the Settings tab")

    def close_panel(self):
        self.desktop.close_windows("Stayvane")
        settle(lambda: self.our_windows() == [], "the panel to close")

    def settled_screenshot(self):
        """A picture that no longer changes: what was asked for is drawn."""
        previous = []

        def unchanged():
            shot = self.desktop.screenshot()
            same = previous and shot.rgb == previous[-1].rgb
            previous.append(shot)
            return shot if same else None

        return settle(unchanged, "the screen to stay the same between two pictures")

    def test_virtual_display_as_the_desktop_lists_it(self):
        if isinstance(self.desktop, real_desktop.Plasma):
            # KWin 5.27 makes virtual outputs with its DRM and nested Wayland back-ends only:
            # the bench's headless one refuses the request. The program says KWin's words,
            # keeps the machine awake without a display, asks no more, and the Display tab
            # says why in place of its Create button.
            real_desktop.turn_on_accessibility()
            program = self.start({"virtualDisplayOnActivation": True})
            before = self.desktop.monitors()
            control("--activate")
            program.wait_for_log("KWin virtual output ended: KWin refused: Could not find output", timeout=30)
            program.wait_for_log("Virtual display creation failed")
            program.wait_for_log("Display sleep prevention enabled")
            record("virtual monitor", "KWin refused: Could not find output")
            self.assertEqual(self.desktop.monitors(), before, "no output listed")
            control("--deactivate")
            control("--activate")
            program.wait_for_log("Activated without a virtual display")
            control("--deactivate")
            control("--show")
            real_desktop.Accessibility.press(program.pid, "Display")
            note = ("No virtual display can be made here: KWin refuses virtual outputs: "
                    "Could not find output")
            settle(lambda: real_desktop.accessibles(program.pid, "label", note), "the Display tab's note")
            self.desktop.screenshot().save("kde-display-tab-refusal")
            self.assertIsNone(real_desktop.Accessibility.button(program.pid, "Create Virtual Display"))
            return
        program = self.start()
        # With the defaults an activation keeps awake without a monitor: mutter lists none more.
        before = self.desktop.monitors()
        control("--activate")
        program.wait_for_log("Activated without a virtual display")
        self.assertEqual(control("--status"), "active")
        self.assertEqual(self.desktop.monitors(), before)
        record("monitors after --activate with defaults", self.desktop.monitors())
        control("--deactivate")
        program.kill(signal.SIGTERM)
        settle(lambda: self.desktop.tray_item_of(program.pid) is None, "the tray item to go")

        program = self.start({"virtualDisplayOnActivation": True})
        control("--activate")
        program.wait_for_log("Virtual display created: 1920", timeout=30)
        added = settle(lambda: [m for m in self.desktop.monitor_layout() if m["connector"] not in before],
                       "a monitor beside Meta-0")
        record("virtual monitor", added)
        self.assertEqual([(m["mode"], m["position"]) for m in added], [("1920x1080@60", (1920, 0))],
                         "the configured size and rate, right of the screen")
        control("--deactivate")
        settle(lambda: self.desktop.monitors() == before, "the virtual monitor to go")

    def test_display_tab_names_and_scales_the_monitor(self):
        """Made from the Display tab with HiDPI on, the monitor has scale 2 and the tab names it
        as the desktop does; the screen keeps its place and scale."""
        if not isinstance(self.desktop, real_desktop.Gnome):
            self.skipTest("the GNOME monitor's name and scale")
        self.desktop.show_desktop()
        real_desktop.turn_on_accessibility()
        program = self.start()
        screen = self.desktop.monitor_layout()
        control("--show")
        settle(self.our_windows, "the panel among the desktop's windows")

        def widget(role, name):
            return settle(lambda: (real_desktop.accessibles(program.pid, role, name) or [None])[0],
                          f"the {role} {name!r}")

        self.desktop.press(widget("push button", "Display"))
        self.assertTrue(real_desktop.is_checked(widget("check box", "HiDPI (2\u00d7 scale)")))
        self.desktop.press(widget("push button", "Create Virtual Display"))
        program.wait_for_log("Virtual display created: 1920x1080 @ 60Hz", timeout=30)

        added = settle(lambda: [m for m in self.desktop.monitor_layout() if m not in screen],
                       "a monitor beside the screen")
        record("Display tab monitor", added)
        self.assertEqual([(m["mode"], m["position"], m["scale"]) for m in added],
                         [("1920x1080@60", (1920, 0), 2.0)])
        self.assertEqual([m for m in self.desktop.monitor_layout() if m["connector"] in
                          [s["connector"] for s in screen]], screen, "the screen as it was")

        def shown_name():
            # The Active Display card's row, the last "Display" label after the tab button's.
            labels = [label.get_name() for label in real_desktop.accessibles(program.pid, "label")]
            if "Display" not in labels:
                return None
            row = len(labels) - 1 - labels[::-1].index("Display")
            return labels[row + 1] if row + 1 < len(labels) else None

        self.assertEqual(settle(shown_name, "the Display row"), added[0]["connector"])
        self.desktop.press(widget("push button", "Remove Virtual Display"))
        settle(lambda: self.desktop.monitor_layout() == screen, "the virtual monitor to go")

    def test_screens_change_fast_without_a_crash(self):
        """Monitors come and go as fast as activations make and drop them, with the panel open
        for half of them: Stayvane draws through XWayland, so Qt's Wayland client, which can
        crash when outputs change quickly, is not even loaded."""
        if not isinstance(self.desktop, real_desktop.Gnome):
            self.skipTest("virtual monitors are made by GNOME Shell here")
        program = self.start({"virtualDisplayOnActivation": True})
        item = settle(lambda: self.desktop.tray_item_of(program.pid), "Stayvane's item in the tray watcher")
        with open(f"/proc/{program.pid}/maps", encoding="utf-8") as f:
            libraries = f.read()
        self.assertNotIn("libQt6WaylandClient", libraries, "windows are drawn through XWayland")
        self.assertIn("libqxcb", libraries)
        before = self.desktop.monitors()
        shell_before = self.desktop.shell_memory()
        started = time.monotonic()
        for cycle in range(DISPLAY_CYCLES):
            panel_open = cycle % 2 == 0
            if panel_open:
                # A click on the icon, as the tray host delivers it.
                self.desktop.activate_item(item)
                settle(self.our_windows, f"the panel to open (cycle {cycle + 1})")
            control("--activate")
            program.wait_for_log_count("Virtual display created:", cycle + 1, timeout=30)
            control("--deactivate")
            program.wait_for_log_count("Virtual display destroyed:", cycle + 1, timeout=30)
            if panel_open:
                self.desktop.activate_item(item)
                settle(lambda: not self.our_windows(), f"the panel to close (cycle {cycle + 1})")
            self.assertTrue(program.running(), f"Stayvane ended in cycle {cycle + 1}: {program.process.returncode}")
        seconds = time.monotonic() - started
        settle(lambda: self.desktop.monitors() == before, "the last virtual monitor to go")
        self.assertTrue(program.running())
        self.assertEqual(control("--status"), "inactive")
        record("screen changes", {"cycles": DISPLAY_CYCLES, "seconds": round(seconds, 1),
                                  "gnome-shell memory growth MB": (self.desktop.shell_memory() - shell_before) // 1024,
                                  "crashes": 0})


if __name__ == "__main__":
    unittest.main()
