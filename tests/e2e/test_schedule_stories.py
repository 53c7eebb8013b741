# SPDX-License-Identifier: GPL-3.0-or-later
"""The schedule row of the built program against the wall clock: active hours that cover now
keep the machine awake with an inhibitor that says when they end, and hours that end a few
seconds ahead let go of it then. What logind listed is written to the artifacts as
inhibitors.txt."""

import datetime
import os
import unittest

from desktop import ARTIFACTS, IDLE_INHIBITOR, DesktopTestCase, control, held, wait_until

DAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]


def hours(start, end):
    """The schedule entry from start to end (datetimes), written on start's weekday; an end on
    the next day is written as the clock shows it (the entry crosses midnight), midnight as 24:00."""
    until = "24:00" if end.time() == datetime.time(0) and end.date() != start.date() else end.strftime("%H:%M")
    return f"{DAYS[start.weekday()]} {start.strftime('%H:%M')}–{until}"


def ending_label(now, end):
    day = "" if end.date() == now.date() else DAYS[end.weekday()] + " "
    return f"On schedule until {day}{end.strftime('%H:%M')}"


class ScheduleStories(DesktopTestCase):
    def record(self, moment):
        rows = [row for row in self.desktop.inhibitors() if row[1] == "Stayvane"]
        with open(os.path.join(ARTIFACTS, "inhibitors.txt"), "a") as out:
            out.write(f"schedule {moment}: {rows}\n")
        return rows

    def wait_held_naming(self, text, what):
        wait_until(lambda: any(text in row[2] for row in held(self.desktop, IDLE_INHIBITOR)),
                   timeout=20.0, what=what)

    def test_hours_that_cover_now(self):
        now = datetime.datetime.now().replace(second=0, microsecond=0)
        start, end = now - datetime.timedelta(minutes=1), now + datetime.timedelta(minutes=30)
        if start.date() != now.date():
            start = now
        # Not yet switched on, the hours cost nothing and hold nothing.
        program = self.start({"triggerSchedule": False,
                              "triggerScheduleHours": [hours(start, end), "Someday 25:00", 7]})
        program.wait_for_log("[INFO] Schedule entry ignored: Someday 25:00")
        self.assertFalse(held(self.desktop, IDLE_INHIBITOR))
        program.kill()
        program.wait()

        program = self.start({"triggerSchedule": True, "triggerScheduleHours": [hours(start, end)]})
        label = ending_label(now, end)
        self.wait_held_naming("Stayvane: " + label, "the inhibitor naming the schedule")
        self.record("covering now")
        self.assertEqual(control("--status"), "active")
        program.wait_for_log("[INFO] Trigger: " + label)
        x, y, width, height = self.desktop.open_panel()
        for _ in range(15):  # down to the Automatic section
            self.desktop.click(x + width // 2, y + height // 2, button=5)
        self.desktop.screenshot("trigger-schedule-row")

    def test_hours_ending_in_seconds(self):
        # Hours are whole minutes: start where the next minute is 10 to 25 seconds away.
        wait_until(lambda: 35 <= datetime.datetime.now().second <= 50, timeout=61.0, interval=0.2,
                   what="a moment 10 to 25 seconds before a whole minute")
        now = datetime.datetime.now()
        end = (now + datetime.timedelta(minutes=1)).replace(second=0, microsecond=0)
        start = max(end - datetime.timedelta(minutes=2), now.replace(hour=0, minute=0, second=0, microsecond=0))
        program = self.start({"triggerSchedule": True, "triggerScheduleHours": [hours(start, end)]})
        self.wait_held_naming(ending_label(now, end), "the inhibitor until the end of the hours")
        self.record("ending soon")
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=40.0,
                   what="the inhibitor to go when the hours end")
        self.assertGreaterEqual(datetime.datetime.now(), end)
        self.record("ended")
        program.wait_for_log("[INFO] Trigger ended")


if __name__ == "__main__":
    unittest.main()
