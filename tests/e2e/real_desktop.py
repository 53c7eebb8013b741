# SPDX-License-Identifier: GPL-3.0-or-later
"""GNOME Shell or KDE Plasma as tests/support/with-services --gnome / --kde starts them,
looked at only through the desktop's own D-Bus interfaces and pictures of its screen.

Every call here runs as the session's user (the whole test command does), on the one
private bus that is both the session and the system bus.
"""

import json
import os
import re
import subprocess
import threading
import uuid

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gst", "1.0")
from gi.repository import Atspi, Gio, GLib, Gst  # noqa: E402

from desktop import ARTIFACTS, wait_until  # noqa: E402

APP_ID = "org.stayvane.Stayvane"
TIMEOUT_MS = 25000
SCREEN = (1920, 1080)
# The icon's picture (views/TrayIconEngine): a light cup with a dark edge. GNOME's
# AppIndicator extension draws icons a little transparent, so the light comes out a light
# grey there, not white.
ICON_STROKE = (0x26, 0x26, 0x26)


def light(colour):
    return min(colour) >= 0x90


_connection = []


def bus():
    """The one connection of this process: a session mutter hands out ends with the
    connection that asked for it, and GIO closes its shared connection once unused."""
    if not _connection:
        _connection.append(Gio.bus_get_sync(Gio.BusType.SESSION, None))
    return _connection[0]


def call(destination, path, interface, method, parameters=None, fds=None):
    if fds is not None:
        reply, _ = bus().call_with_unix_fd_list_sync(destination, path, interface, method, parameters, None,
                                                     Gio.DBusCallFlags.NONE, TIMEOUT_MS, fds, None)
    else:
        reply = bus().call_sync(destination, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE,
                                TIMEOUT_MS, None)
    return reply.unpack() if reply is not None else ()


def get_property(destination, path, interface, name):
    return call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", (interface, name)))[0]


def logind_inhibitors():
    """(what, who, why, mode) of every lock the bench's logind lists: both desktops' services
    reach it as the system bus."""
    return [tuple(row[:4]) for row in call("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "ListInhibitors")[0]]


def has_owner(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                GLib.Variant("(s)", (name,)))[0]


def pid_of(name):
    return call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)))[0]


def turn_on_accessibility():
    """What turning on a screen reader does: toolkits started from now on publish their
    widgets on the accessibility bus (Qt reads it at start)."""
    call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
         GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))))


def accessibles(pid, role, name=None):
    """The widgets of the program with this PID that have this role ("push button",
    "label", ...) and, when given, this name, as the accessibility bus shows them now; in
    the order of the tree."""
    found = []

    def walk(node):
        try:
            if node.get_role_name() == role and (name is None or node.get_name() == name):
                found.append(node)
            children = [node.get_child_at_index(index) for index in range(node.get_child_count())]
        except GLib.Error:
            return  # the widget went while it was read: the next read sees the new tree
        for child in children:
            if child is not None:
                walk(child)

    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            walk(application)
    return found


def centre_of(accessible):
    extents = accessible.get_extents(Atspi.CoordType.SCREEN)
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def is_checked(accessible):
    return accessible.get_state_set().contains(Atspi.StateType.CHECKED)


class Screenshot:
    """A picture of the whole screen, 8-bit RGB."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def pixels(self, area):
        left, top, right, bottom = area
        for y in range(top, bottom):
            for x in range(left, right):
                yield (x, y), self.pixel(x, y)

    def changed(self, other, area):
        """The points of area whose colour differs from the other picture."""
        return [(point, colour) for point, colour in self.pixels(area) if other.pixel(*point) != colour]

    def save(self, name):
        """Keeps the picture as ARTIFACTS/name.png for a person to look at."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        raw = os.path.join(ARTIFACTS, name + ".ppm")
        with open(raw, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (self.width, self.height))
            f.write(self.rgb)
        subprocess.run(["convert", raw, os.path.join(ARTIFACTS, name + ".png")], check=False)
        os.remove(raw)


def near(colour, wanted, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


class Accessibility:
    """A program's widgets as it shows them to assistive technology (AT-SPI): found by the
    text a person reads and pressed as a screen reader presses them, wherever the desktop
    placed the window."""

    @staticmethod
    def enable():
        """What starting a screen reader does; programs started afterwards take part."""
        call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
             GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))))
        Atspi.init()

    @staticmethod
    def application(pid):
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(index)
            if application is not None and application.get_process_id() == pid:
                return application
        return None

    @classmethod
    def nodes(cls, node):
        yield node
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                yield from cls.nodes(child)

    BUTTONS = (Atspi.Role.PUSH_BUTTON, Atspi.Role.CHECK_BOX, Atspi.Role.TOGGLE_BUTTON)

    @classmethod
    def button(cls, pid, text):
        """The showing button or switch that reads `text`: its own name, or the label it
        holds (the tab buttons)."""
        application = cls.application(pid)
        if application is None:
            return None
        try:
            for node in cls.nodes(application):
                if node.get_role() not in cls.BUTTONS or not node.get_state_set().contains(Atspi.StateType.SHOWING):
                    continue
                labels = [node.get_child_at_index(index) for index in range(node.get_child_count())]
                if text == node.get_name() or text in [label.get_name() for label in labels if label is not None]:
                    return node
        except GLib.Error:
            # A widget went while the tree was read (a tab being built or torn down): not yet.
            pass
        return None

    @classmethod
    def press(cls, pid, text):
        button = settle(lambda: cls.button(pid, text), f"the button {text!r} on screen")
        button.do_action(0)


class RealDesktop:
    """What both desktops answer the same way."""

    name = ""
    # Where the tray icons are drawn: (left, top, right, bottom).
    tray_area = (0, 0, 0, 0)

    def __init__(self):
        self.start_seconds = float(os.environ.get("STAYVANE_DESKTOP_START_SECONDS", "0"))
        self.log_path = os.environ.get("STAYVANE_DESKTOP_LOG", "")

    @staticmethod
    def tray_items():
        return [str(item) for item in get_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")]

    def tray_item_of(self, pid):
        """The item ("bus name/path") the program with this PID registered, else None."""
        for item in self.tray_items():
            name = item.split("/", 1)[0].split("@", 1)[0]
            try:
                if pid_of(name) == pid:
                    return item
            except GLib.Error:
                continue
        return None

    @staticmethod
    def item_property(item, name):
        service, _, path = item.partition("/")
        service = service.split("@", 1)[0]
        path = "/" + path if path else "/StatusNotifierItem"
        return get_property(service, path, "org.kde.StatusNotifierItem", name)

    def show_desktop(self):
        """The desktop, not a launcher or overview, is on screen (it already is unless said)."""

    @staticmethod
    def activate_item(item, x=0, y=0):
        """A primary click on a tray item, as the tray host passes it on."""
        service, _, path = item.partition("/")
        call(service.split("@", 1)[0], "/" + path if path else "/StatusNotifierItem", "org.kde.StatusNotifierItem",
             "Activate", GLib.Variant("(ii)", (x, y)))

    def desktop_log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()


class Gnome(RealDesktop):
    name = "gnome"
    # The top bar's right end, where the AppIndicator extension puts the items.
    tray_area = (SCREEN[0] - 480, 0, SCREEN[0], 32)
    SCREENCAST = "org.gnome.Mutter.ScreenCast"
    SESSION_MANAGER = ("org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager")
    INHIBIT_SUSPEND = 4
    INHIBIT_IDLE = 8

    _pointer = None

    def click(self, x, y):
        """A left click at a point of an Xwayland window, through a remote-desktop pointer as
        mutter gives it to remote-desktop programs (absolute positions need a stream of
        Meta-0)."""
        if Gnome._pointer is None:
            remote = "org.gnome.Mutter.RemoteDesktop"
            session = call(remote, "/org/gnome/Mutter/RemoteDesktop", remote, "CreateSession")[0]
            session_id = get_property(remote, session, remote + ".Session", "SessionId")
            cast = call(self.SCREENCAST, "/org/gnome/Mutter/ScreenCast", self.SCREENCAST, "CreateSession",
                        GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)))[0]
            stream = call(self.SCREENCAST, cast, self.SCREENCAST + ".Session", "RecordMonitor",
                          GLib.Variant("(sa{sv})", ("Meta-0", {})))[0]
            call(remote, session, remote + ".Session", "Start")
            Gnome._pointer = (remote, session, stream)
        remote, session, stream = Gnome._pointer
        pointer = (remote, session, remote + ".Session")
        call(*pointer, "NotifyPointerMotionAbsolute", GLib.Variant("(sdd)", (stream, float(x), float(y))))
        # The press goes where the pointer is once the window under it knows: Stayvane's
        # windows are clients of Xwayland, which learns the pointer's place after the shell.
        settle(lambda: subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True).stdout
               .startswith(f"x:{int(x)} y:{int(y)} "), f"the pointer at {x},{y} in Xwayland")
        left_button = 272
        call(*pointer, "NotifyPointerButton", GLib.Variant("(ib)", (left_button, True)))
        call(*pointer, "NotifyPointerButton", GLib.Variant("(ib)", (left_button, False)))

    def press(self, accessible):
        """A click in the middle of a widget found on the accessibility bus."""
        self.click(*centre_of(accessible))

    def show_desktop(self):
        """Leaves the overview the shell opens at start: the tray is drawn over the desktop."""
        shell = ("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell")
        call(shell[0], shell[1], "org.freedesktop.DBus.Properties", "Set",
             GLib.Variant("(ssv)", (shell[2], "OverviewActive", GLib.Variant("b", False))))
        settle(lambda: not get_property(*shell, "OverviewActive"), "the shell to leave the overview")

    APPINDICATOR = "ubuntu-appindicators@ubuntu.com"

    def set_tray_extension(self, enabled):
        """Switches the AppIndicator extension, the tray host, on or off as the Extensions app
        does, and waits until the tray watcher says whether a host is registered."""
        extensions = ("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions")
        call(*extensions, "EnableExtension" if enabled else "DisableExtension",
             GLib.Variant("(s)", (self.APPINDICATOR,)))
        settle(lambda: self.tray_host_registered() == enabled,
               f"the tray host to {'register' if enabled else 'go'}")

    @staticmethod
    def tray_host_registered():
        if not has_owner("org.kde.StatusNotifierWatcher"):
            return False
        return bool(get_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"))

    @staticmethod
    def shell_memory():
        """The resident memory of gnome-shell, in kB."""
        with open(f"/proc/{pid_of('org.gnome.Shell')}/status", encoding="utf-8") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))

    def screenshot(self):
        """The monitor Meta-0 through a mutter screen cast, one frame taken by GStreamer."""
        Gst.init(None)
        session = call(self.SCREENCAST, "/org/gnome/Mutter/ScreenCast", self.SCREENCAST, "CreateSession",
                       GLib.Variant("(a{sv})", ({},)))[0]
        try:
            stream = call(self.SCREENCAST, session, self.SCREENCAST + ".Session", "RecordMonitor",
                          GLib.Variant("(sa{sv})", ("Meta-0", {"cursor-mode": GLib.Variant("u", 0)})))[0]
            nodes = []
            connection = bus()
            subscription = connection.signal_subscribe(
                None, self.SCREENCAST + ".Stream", "PipeWireStreamAdded", stream, None,
                Gio.DBusSignalFlags.NONE, lambda *signal: nodes.append(signal[5].unpack()[0]))
            call(self.SCREENCAST, session, self.SCREENCAST + ".Session", "Start")
            context = GLib.MainContext.default()

            def stream_added():
                # An event dispatched is not yet the stream's: only the node counts.
                context.iteration(False)
                return nodes

            wait_until(stream_added, timeout=20, interval=0.01, what="the screen cast's PipeWire stream")
            connection.signal_unsubscribe(subscription)
            return self._frame(nodes[0])
        finally:
            call(self.SCREENCAST, session, self.SCREENCAST + ".Session", "Stop")

    @staticmethod
    def _frame(node):
        pipeline = Gst.parse_launch(f"pipewiresrc path={node} do-timestamp=true ! videoconvert ! "
                                    "video/x-raw,format=RGB ! appsink name=sink max-buffers=1 drop=true")
        pipeline.set_state(Gst.State.PLAYING)
        try:
            sample = pipeline.get_by_name("sink").emit("try-pull-sample", 20 * Gst.SECOND)
            if sample is None:
                raise AssertionError("the screen cast gave no frame within 20 s")
            structure = sample.get_caps().get_structure(0)
            width, height = structure.get_value("width"), structure.get_value("height")
            buffer = sample.get_buffer()
            ok, mapped = buffer.map(Gst.MapFlags.READ)
            try:
                data = bytes(mapped.data)
            finally:
                buffer.unmap(mapped)
        finally:
            pipeline.set_state(Gst.State.NULL)
        stride = len(data) // height
        rgb = b"".join(data[row * stride:row * stride + width * 3] for row in range(height))
        return Screenshot(width, height, rgb)

    @staticmethod
    def windows():
        """(title, wm-class, width, height) of every window the shell shows, also the
        override-redirect ones of X11 clients (a popup panel drawn through Xwayland), which
        org.gnome.Shell.Introspect leaves out. Asked through the shell's Eval, which the
        test bench's unsafe mode opens."""
        # Eval answers with the value in JSON.
        script = ("global.get_window_actors().filter(a => a.visible && !a.meta_window.minimized)"
                  ".map(a => { const w = a.meta_window; const r = w.get_frame_rect();"
                  " return [w.get_title() || '', w.get_wm_class() || '', r.width, r.height]; })")
        ok, result = call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                          GLib.Variant("(s)", (script,)))
        if not ok:
            raise AssertionError(f"the shell could not list its windows: {result}")
        return [tuple(window) for window in json.loads(result)]

    def inhibitors(self):
        """(application id, flags, reason) of every inhibitor gnome-session holds."""
        found = []
        for path in call(*self.SESSION_MANAGER, "GetInhibitors")[0]:
            inhibitor = ("org.gnome.SessionManager", path, "org.gnome.SessionManager.Inhibitor")
            found.append((call(*inhibitor, "GetAppId")[0], call(*inhibitor, "GetFlags")[0],
                          call(*inhibitor, "GetReason")[0]))
        return found

    def inhibits(self):
        """Whether the session blocks idle and suspend: {'idle': bool, 'suspend': bool}."""
        return {kind: call(*self.SESSION_MANAGER, "IsInhibited", GLib.Variant("(u)", (flag,)))[0]
                for kind, flag in (("idle", self.INHIBIT_IDLE), ("suspend", self.INHIBIT_SUSPEND))}

    MEDIA_KEYS = "org.gnome.settings-daemon.plugins.media-keys"
    REMOTE_DESKTOP = "org.gnome.Mutter.RemoteDesktop"
    # X key symbols
    SUPER_L, SHIFT_L, LETTER_C = 0xffeb, 0xffe1, 0x63

    @classmethod
    def bound_shortcuts(cls):
        """(path, name, binding) of each custom shortcut of GNOME's keyboard settings that
        runs Stayvane, as gsd-media-keys reads them. (GNOME Shell 43 binds no shortcut for an
        application itself: its portal back-end has no GlobalShortcuts.)"""
        def get(schema, key):
            return GLib.Variant.parse(None, subprocess.run(["gsettings", "get", schema, key], check=True,
                                                           capture_output=True, text=True).stdout).unpack()
        found = []
        for path in get(cls.MEDIA_KEYS, "custom-keybindings"):
            entry = f"{cls.MEDIA_KEYS}.custom-keybinding:{path}"
            if "stayvane" in get(entry, "command"):
                found.append((path, get(entry, "name"), get(entry, "binding")))
        return found

    def start_input(self):
        """A keyboard of mutter's remote desktop input for the rest of the run; made before a
        window is to keep the focus, since making one can take it."""
        if getattr(self, "_remote", None):
            return
        remote = (self.REMOTE_DESKTOP, "/org/gnome/Mutter/RemoteDesktop", self.REMOTE_DESKTOP)
        self._remote = call(*remote, "CreateSession")[0]
        call(self.REMOTE_DESKTOP, self._remote, self.REMOTE_DESKTOP + ".Session", "Start")

    def press_keys(self, *keys):
        """Presses the keys (X key symbols) in order and lets them go in reverse, as a
        keyboard types them."""
        self.start_input()
        for pressed, order in ((True, keys), (False, tuple(reversed(keys)))):
            for key in order:
                call(self.REMOTE_DESKTOP, self._remote, self.REMOTE_DESKTOP + ".Session", "NotifyKeyboardKeysym",
                     GLib.Variant("(ub)", (key, pressed)))

    def press_hotkey(self):
        self.press_keys(self.SUPER_L, self.SHIFT_L, self.LETTER_C)

    @staticmethod
    def close_windows(title):
        """Closes the windows of that title as their close button does (the bench's unsafe
        mode lets the shell evaluate this)."""
        script = ("global.get_window_actors().map(a => a.meta_window)"
                  f".filter(w => w.get_title() === {json.dumps(title)})"
                  ".forEach(w => w.delete(global.get_current_time()));")
        ok, result = call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                          GLib.Variant("(s)", (script,)))
        if not ok:
            raise AssertionError(f"the shell did not close the windows: {result}")

    # The Display tab's virtual monitor, as mutter lists it: the mutter ScreenCast back-end
    # adds its story beside these.
    @staticmethod
    def monitors():
        """Connector names of the monitors mutter drives."""
        state = call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                     "org.gnome.Mutter.DisplayConfig", "GetCurrentState")
        return [monitor[0][0] for monitor in state[1]]

    @staticmethod
    def monitor_layout():
        """Each monitor mutter drives: connector, vendor, current mode, and the logical
        monitor's position, scale and primary flag."""
        state = call("org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                     "org.gnome.Mutter.DisplayConfig", "GetCurrentState")
        logical_of = {monitor[0]: logical for logical in state[2] for monitor in logical[5]}
        layout = []
        for (connector, vendor, _, _), modes, _ in state[1]:
            current = [m for m in modes if m[6].get("is-current")]
            mode = "%dx%d@%g" % (current[0][1], current[0][2], current[0][3]) if current else None
            logical = logical_of.get(connector)
            layout.append({"connector": connector, "vendor": vendor, "mode": mode,
                           "position": (logical[0], logical[1]) if logical else None,
                           "scale": logical[2] if logical else None,
                           "primary": logical[4] if logical else None})
        return layout


class Plasma(RealDesktop):
    name = "kde"
    # The panel along the bottom edge; the system tray is at its right end, left of the clock.
    tray_area = (SCREEN[0] - 480, SCREEN[1] - 60, SCREEN[0], SCREEN[1])
    POLICY_AGENT = ("org.kde.Solid.PowerManagement.PolicyAgent", "/org/kde/Solid/PowerManagement/PolicyAgent",
                    "org.kde.Solid.PowerManagement.PolicyAgent")
    # PowerDevil's policies: InterruptSession keeps the system up, ChangeScreenSettings the screen.
    INTERRUPT_SESSION = 1
    CHANGE_SCREEN_SETTINGS = 4
    # QImage formats KWin may send: 32 bits, blue first in memory, or red first.
    BGRX_FORMATS = (4, 5, 6)
    RGBX_FORMATS = (16, 17, 18)

    def screenshot(self):
        """The whole workspace through KWin's ScreenShot2 (permission checks off in the bench)."""
        read_end, write_end = os.pipe()
        chunks = []
        reader = threading.Thread(target=lambda: chunks.extend(iter(lambda: os.read(read_end, 1 << 20), b"")))
        reader.start()
        try:
            fds = Gio.UnixFDList()
            fds.append(write_end)
            os.close(write_end)
            options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
            result = call("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                          "CaptureWorkspace", GLib.Variant("(a{sv}h)", (options, 0)), fds)[0]
            del fds
            reader.join(30)
        finally:
            os.close(read_end)
        data = b"".join(chunks)
        width, height, stride, image_format = (result["width"], result["height"], result["stride"],
                                               result["format"])
        if image_format in self.BGRX_FORMATS:
            order = (2, 1, 0)
        elif image_format in self.RGBX_FORMATS:
            order = (0, 1, 2)
        else:
            raise AssertionError(f"KWin sent a screenshot in QImage format {image_format}")
        rgb = bytearray(width * height * 3)
        for row in range(height):
            line = data[row * stride:row * stride + width * 4]
            for channel, source in enumerate(order):
                rgb[row * width * 3 + channel:(row + 1) * width * 3:3] = line[source::4]
        return Screenshot(width, height, bytes(rgb))

    def windows(self):
        """(title, resource class, width, height) of every window KWin shows, read by a
        KWin script that prints them into the desktop's log."""
        marker = "stayvane-windows-" + uuid.uuid4().hex
        script = os.path.join(os.environ["STAYVANE_TEST_SESSION"], marker + ".js")
        with open(script, "w", encoding="utf-8") as f:
            f.write("for (const w of workspace.clientList()) {\n"
                    "    if (!w.minimized)\n"
                    f"        print('{marker}', w.caption + '|' + w.resourceClass + '|' + w.width + '|' + w.height);\n"
                    "}\n"
                    f"print('{marker}', 'end');\n")
        scripting = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        call(*scripting, "loadScript", GLib.Variant("(ss)", (script, marker)))
        try:
            # Scripting.start runs every script loaded and not yet running: the script's own
            # object is not always exported by the time loadScript answers.
            call(*scripting, "start")
            text = wait_until(lambda: (lambda log: log if f"{marker} end" in log else None)(self.desktop_log()),
                              what="KWin's window list")
        finally:
            call(*scripting, "unloadScript", GLib.Variant("(s)", (marker,)))
        found = []
        for line in text.splitlines():
            _, _, rest = line.partition(marker + " ")
            if rest and rest != "end":
                title, klass, width, height = rest.rsplit("|", 3)
                found.append((title, klass, int(float(width)), int(float(height))))
        return found

    @staticmethod
    def monitors():
        """Name and size of every output KWin lists, as kscreen-doctor shows them."""
        text = subprocess.run(["kscreen-doctor", "-o"], capture_output=True, text=True, timeout=30,
                              check=True).stdout
        text = re.sub(r"\x1b\[[0-9;]*m", "", text)
        return re.findall(r"Output: \d+ (\S+) .*?Geometry: \S+ (\d+x\d+)", text)

    def inhibitors(self):
        """(who, why) of every inhibition PowerDevil's policy agent holds."""
        return [tuple(row) for row in call(*self.POLICY_AGENT, "ListInhibitions")[0]]

    def inhibits(self):
        return {kind: call(*self.POLICY_AGENT, "HasInhibition", GLib.Variant("(u)", (policy,)))[0]
                for kind, policy in (("idle", self.CHANGE_SCREEN_SETTINGS), ("suspend", self.INTERRUPT_SESSION))}

    ACCEL = ("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel")

    def press_hotkey(self):
        """Our shortcut as kglobalaccel fires it when its keys are pressed."""
        component = call(*self.ACCEL, "getComponent", GLib.Variant("(s)", (APP_ID,)))[0]
        call("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component", "invokeShortcut",
             GLib.Variant("(s)", ("toggle-keep-awake",)))

    @staticmethod
    def bound_shortcuts():
        """(component, action, keys) of every shortcut kglobalaccel holds for Stayvane:
        what KWin really reacts to."""
        accel = ("org.kde.kglobalaccel", "/kglobalaccel", "org.kde.KGlobalAccel")
        found = []
        for component in call(*accel, "allComponents")[0]:
            if "stayvane" not in component.lower():
                continue
            for info in call("org.kde.kglobalaccel", component, "org.kde.kglobalaccel.Component",
                             "allShortcutInfos")[0]:
                found.append((component, info[0], list(info[6]) if len(info) > 6 else []))
        return found


def current():
    return {"gnome": Gnome, "kde": Plasma}[os.environ["STAYVANE_DESKTOP"]]()


def settle(predicate, what, timeout=30.0):
    """Waits for a desktop's answer, which may come from a service it starts on demand."""
    return wait_until(predicate, timeout=timeout, interval=0.1, what=what)

