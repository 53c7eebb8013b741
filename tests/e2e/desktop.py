# SPDX-License-Identifier: GPL-3.0-or-later
"""A private desktop for end-to-end runs of the real stayvane binary.

The test runner (tests/support/with-services --bus --tray --pulse) provides the bus,
Xvfb, trayer and pulseaudio; this module adds dbusmock logind and UPower, dunst as the
notification server, and drives and inspects everything only from outside: xdotool,
xrandr, pactl, dunstctl, logind's inhibitor list, the settings and log files.
"""

import json
import os
import re
import signal
import subprocess
import time
import unittest

import dbus

PYTHON = "/usr/bin/python3"
BINARY = os.environ.get("STAYVANE_BINARY", "stayvane")
SETTINGS = os.path.join(os.environ["XDG_CONFIG_HOME"], "stayvane", "settings.json")
LOG = os.path.join(os.environ["XDG_STATE_HOME"], "Stayvane", "Logs", "stayvane.log")
PANEL_WIDTH = 320
# Points inside the panel, from its top-left corner, with the fonts the test machine has.
TABS = {"awake": (38, 70), "display": (99, 70), "audio": (159, 70), "monitor": (220, 70), "settings": (281, 70)}
AWAKE_MASTER_SWITCH = (275, 142)
AUDIO_ROUTING_SWITCH = (275, 147)
QUIT = (285, -15)
DISPLAY_PRESETS = {"1080p": (47, 427), "1440p": (118, 427), "4K": (178, 427)}
DISPLAY_CREATE = (160, 367)
DISPLAY_REMOVE = (160, 326)
# The Settings tab's switches, top to bottom.
SETTINGS_SWITCHES = {"launchAtLogin": (260, 152), "restoreLastConfig": (260, 194), "hotkeyEnabled": (260, 236),
                     "notificationsEnabled": (260, 278), "showInDock": (260, 320),
                     "autoActivateOnLaunch": (260, 362)}
AGGREGATE_SINK = "org.stayvane.Stayvane.aggregate"
IDLE_INHIBITOR = ("idle", "Stayvane")
LID_INHIBITOR = ("handle-lid-switch", "Stayvane")
ARTIFACTS = os.environ.get("STAYVANE_ARTIFACTS", os.path.join(os.getcwd(), "e2e-artifacts"))


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True).stdout


# The logind mock of every run, python3-dbusmock's own template extended with logind's lock list.
LOGIND_MOCK = os.path.join(os.environ["STAYVANE_TEST_SUPPORT"], "mocks", "logind.py")


class Mock:
    """A python3-dbusmock template (a name or a file) on the private bus."""

    def __init__(self, template, bus_name, parameters=None):
        command = [PYTHON, "-m", "dbusmock", "--session", "--template", template]
        if parameters:
            command += ["--parameters", json.dumps(parameters)]
        self.bus_name = bus_name
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
        bus = dbus.SessionBus()
        wait_until(lambda: bus.name_has_owner(bus_name), what=f"{bus_name} on the bus")

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


class Stayvane:
    """One run of the program."""

    def __init__(self, *arguments, wrapper=()):
        """wrapper: a command that runs the program (ip netns exec NAME)."""
        self.log_offset = os.path.getsize(LOG) if os.path.exists(LOG) else 0
        os.makedirs(ARTIFACTS, exist_ok=True)
        with open(os.path.join(ARTIFACTS, "stayvane-output.txt"), "ab") as output:
            self.process = subprocess.Popen([*wrapper, BINARY, *arguments], stdout=output,
                                            stderr=subprocess.STDOUT)

    @property
    def pid(self):
        return self.process.pid

    def log(self):
        """Messages written since this run started, without their timestamps."""
        if not os.path.exists(LOG):
            return []
        with open(LOG, "rb") as f:
            f.seek(self.log_offset)
            text = f.read().decode("utf-8", "replace")
        return [line.split("] ", 1)[1] if "] " in line else line for line in text.splitlines()]

    def wait_for_log(self, message, timeout=10.0):
        try:
            return wait_until(lambda: self.has_logged(message), timeout, what=f"log line {message!r}")
        except AssertionError as error:
            raise AssertionError(f"{error}; the log says:\n  " + "\n  ".join(self.log())) from None

    def wait_for_log_count(self, message, count, timeout=10.0):
        """Waits until the message has been logged count times since this run started."""
        try:
            return wait_until(lambda: sum(message in line for line in self.log()) >= count, timeout,
                              what=f"log line {message!r} {count} times")
        except AssertionError as error:
            raise AssertionError(f"{error}; the log ends:\n  " + "\n  ".join(self.log()[-20:])) from None

    def has_logged(self, message):
        return any(message in line for line in self.log())

    def running(self):
        return self.process.poll() is None

    def kill(self, sig=signal.SIGKILL):
        self.process.send_signal(sig)
        return self.process.wait(10)

    def wait(self, timeout=10.0):
        return self.process.wait(timeout)


class Desktop:
    def __init__(self, lid_closed=False):
        os.makedirs(ARTIFACTS, exist_ok=True)
        self.logind = Mock(LOGIND_MOCK, "org.freedesktop.login1")
        self.upower = Mock("upower", "org.freedesktop.UPower", {"LidIsClosed": lid_closed})
        self.dunst = subprocess.Popen(["dunst"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: dbus.SessionBus().name_has_owner("org.freedesktop.Notifications"),
                   what="dunst on the bus")
        self.programs = []

    def close(self):
        for program in self.programs:
            if program.running():
                program.kill()
        self.dunst.terminate()
        self.dunst.wait(5)
        self.upower.stop()
        self.logind.stop()

    def restart_logind(self):
        self.logind.stop()
        self.logind = Mock(LOGIND_MOCK, "org.freedesktop.login1")

    def start(self, *arguments, wrapper=()):
        program = Stayvane(*arguments, wrapper=wrapper)
        self.programs.append(program)
        return program

    # --- what the system holds -------------------------------------------------------

    @staticmethod
    def inhibitors():
        manager = dbus.SessionBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        return [tuple(str(x) for x in row[:4]) for row in manager.ListInhibitors(
            dbus_interface="org.freedesktop.login1.Manager")]

    def logind_calls(self, method):
        """How often logind's mock was asked `method` since the last logind_calls_clear()."""
        manager = dbus.SessionBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        return len(manager.GetMethodCalls(method, dbus_interface="org.freedesktop.DBus.Mock"))

    def logind_calls_clear(self):
        manager = dbus.SessionBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        manager.ClearCalls(dbus_interface="org.freedesktop.DBus.Mock")

    @staticmethod
    def monitors():
        return run("xrandr", "--listmonitors").splitlines()[1:]

    @staticmethod
    def virtual_monitors():
        return [m for m in Desktop.monitors() if "Stayvane" in m]

    @staticmethod
    def default_sink():
        return run("pactl", "get-default-sink").strip()

    @staticmethod
    def sinks():
        return [line.split("\t")[1] for line in run("pactl", "list", "short", "sinks").splitlines()]

    @staticmethod
    def notifications():
        run("dunstctl", "close-all", check=False)
        history = json.loads(run("dunstctl", "history"))
        return [(n["summary"]["data"], n["body"]["data"]) for n in history["data"][0]]

    @staticmethod
    def settings():
        with open(SETTINGS, encoding="utf-8") as f:
            return json.load(f)

    @staticmethod
    def store_settings(values):
        os.makedirs(os.path.dirname(SETTINGS), exist_ok=True)
        with open(SETTINGS, "w", encoding="utf-8") as f:
            json.dump(values, f)

    @staticmethod
    def clear_settings():
        for path in (SETTINGS, SETTINGS + ".corrupt"):
            if os.path.exists(path):
                os.remove(path)

    # --- the lid ---------------------------------------------------------------------

    def set_lid(self, closed):
        upower = dbus.SessionBus().get_object("org.freedesktop.UPower", "/org/freedesktop/UPower")
        upower.Set("org.freedesktop.UPower", "LidIsClosed", dbus.Boolean(closed),
                   dbus_interface="org.freedesktop.DBus.Properties")

    # --- the tray icon and the panel ---------------------------------------------------

    @staticmethod
    def _windows():
        """(name, class, width, height, absolute x, absolute y) of every window."""
        found = []
        for line in run("xwininfo", "-root", "-tree").splitlines():
            match = re.search(r'"([^"]*)": \("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)\s*$', line)
            if match:
                name, klass = match.group(1), match.group(2)
                found.append((name, klass, *map(int, match.groups()[2:])))
        return found

    def tray_icon(self):
        """Centre of the embedded tray icon, once the tray host shows it."""
        def find():
            for name, klass, width, height, x, y in self._windows():
                if klass == "stayvane" and width < 64 and height < 64 and y >= 0:
                    return (x + width // 2, y + height // 2)
            return None
        return wait_until(find, what="the tray icon")

    @staticmethod
    def panel():
        """(x, y, width, height) of the panel while it is shown, else None."""
        for window in run("xdotool", "search", "--onlyvisible", "--class", "stayvane", check=False).split():
            geometry = run("xdotool", "getwindowgeometry", window, check=False)
            size = re.search(r"Geometry: (\d+)x(\d+)", geometry)
            position = re.search(r"Position: (-?\d+),(-?\d+)", geometry)
            if size and position and int(size.group(1)) == PANEL_WIDTH:
                return (int(position.group(1)), int(position.group(2)), PANEL_WIDTH, int(size.group(2)))
        return None

    def open_panel(self):
        # A click that lands while the tray host is still embedding the icon is lost: try again.
        for _ in range(3):
            if self.panel() is None:
                self.click(*self.tray_icon())
            try:
                return wait_until(self.panel, timeout=5, what="the panel")
            except AssertionError:
                pass
        return wait_until(self.panel, what="the panel")

    def click_panel(self, point):
        """Clicks a point of the panel; a negative y counts from its bottom edge."""
        x, y, _, height = self.open_panel()
        self.click(x + point[0], y + (point[1] if point[1] >= 0 else height + point[1]))
        time.sleep(0.2)

    def select_tab(self, tab):
        self.click_panel(TABS[tab])

    # --- input and pictures ----------------------------------------------------------

    @staticmethod
    def key(*keys):
        run("xdotool", "key", *keys)

    @staticmethod
    def pointer_to(x, y):
        run("xdotool", "mousemove", str(x), str(y))

    @staticmethod
    def click(x, y, button=1):
        run("xdotool", "mousemove", str(x), str(y), "click", str(button))

    @staticmethod
    def screenshot(name):
        path = os.path.join(ARTIFACTS, name + ".png")
        run("import", "-window", "root", path)
        return path

    # --- services restarting under the program -----------------------------------------

    @staticmethod
    def _wait_gone(bus_name):
        wait_until(lambda: not dbus.SessionBus().name_has_owner(bus_name), what=f"{bus_name} gone")

    def replace_logind_with_refusing_one(self):
        """Stops logind and puts an empty object in its place that refuses every call."""
        self.logind.stop()
        self._wait_gone("org.freedesktop.login1")
        bare = Mock.__new__(Mock)
        bare.bus_name = "org.freedesktop.login1"
        bare.process = subprocess.Popen(
            [PYTHON, "-m", "dbusmock", "--session", bare.bus_name, "/org/freedesktop/login1",
             "org.freedesktop.login1.Manager"], stdout=subprocess.DEVNULL)
        wait_until(lambda: dbus.SessionBus().name_has_owner(bare.bus_name), what="the bare logind on the bus")
        self.logind = bare

    def restart_upower(self, lid_closed=False):
        self.upower.stop()
        self._wait_gone("org.freedesktop.UPower")
        self.upower = Mock("upower", "org.freedesktop.UPower", {"LidIsClosed": lid_closed})

    @staticmethod
    def pulseaudio_answers():
        return subprocess.run(["pactl", "info"], capture_output=True).returncode == 0

    @staticmethod
    def restart_pulseaudio():
        """Stops the session's pulseaudio and starts a fresh one (its own default sink) in
        its place; STAYVANE_PULSE_PID names the new server, which the caller stops at the end."""
        os.kill(int(os.environ["STAYVANE_PULSE_PID"]), signal.SIGTERM)
        wait_until(lambda: not Desktop.pulseaudio_answers(), what="pulseaudio gone")
        log = os.path.join(os.environ["STAYVANE_TEST_SESSION"], "pulse-restarted.log")
        # The server's PID comes last, after those of any services started for it.
        pid = run(os.path.join(os.environ["STAYVANE_TEST_SUPPORT"], "pulse-server"), log).split()[-1]
        os.environ["STAYVANE_PULSE_PID"] = pid
        return int(pid)


def blocking_locks(inhibitors):
    """The locks among (what, who, why, mode) rows, from anyone, that refuse a suspend,
    shutdown or reboot the user asks for."""
    return [lock for lock in inhibitors if lock[3] == "block" and {"sleep", "shutdown"} & set(lock[0].split(":"))]


def held(desktop, kind):
    """The inhibitors of one (what, who) kind that logind lists."""
    return [row for row in desktop.inhibitors() if row[:2] == kind]


def control(*arguments):
    """Runs the command-line client against the running instance; its output."""
    return subprocess.run([BINARY, *arguments], capture_output=True, text=True, timeout=10).stdout.strip()


class DesktopTestCase(unittest.TestCase):
    """Each test gets a fresh desktop and no settings file."""

    def setUp(self):
        Desktop.clear_settings()
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()

    def start(self, settings=None, timeout=10.0, wrapper=()):
        if settings is not None:
            Desktop.store_settings(settings)
        program = self.desktop.start(wrapper=wrapper)
        program.wait_for_log("Stayvane initialized", timeout=timeout)
        return program
