# SPDX-License-Identifier: GPL-3.0-or-later
"""The automatic triggers of the built program, each driven by the real thing it follows
(a media player on the bus, a running program, a fullscreen window, a monitor plugged in,
an SSH session, a VNC connection, the lid, the power supply) and checked through the inhibitors logind lists while it holds
and after it ends. What logind listed is written to the artifacts as inhibitors.txt."""

import os
import pwd
import shutil
import socket
import signal
import subprocess
import tempfile
import time
import unittest
import wave

import dbus

from desktop import ARTIFACTS, IDLE_INHIBITOR, QUIT, Desktop, DesktopTestCase, control, held, wait_until

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support")


class PrivateNetwork:
    """Two network namespaces of their own joined by a veth pair: the program and its client
    in one, a web server in the other. A download between them is real traffic on a real
    interface that is not the loopback, and nothing else of the machine's traffic is seen."""

    def __init__(self, test):
        tag = f"stayvane-busy-{os.getpid()}"
        self.job, self.server = f"{tag}-job", f"{tag}-server"
        for name in (self.job, self.server):
            subprocess.run(["ip", "netns", "add", name], check=True)
            test.addCleanup(subprocess.run, ["ip", "netns", "del", name])
        subprocess.run(["ip", "-n", self.job, "link", "add", "job0", "type", "veth", "peer", "name", "server0",
                        "netns", self.server], check=True)
        for name, device, address in ((self.job, "job0", "10.77.0.1/24"), (self.server, "server0", "10.77.0.2/24")):
            subprocess.run(["ip", "-n", name, "address", "add", address, "dev", device], check=True)
            subprocess.run(["ip", "-n", name, "link", "set", device, "up"], check=True)
            subprocess.run(["ip", "-n", name, "link", "set", "lo", "up"], check=True)

    def run_in(self, namespace):
        return ["ip", "netns", "exec", namespace]


class PrivateSshd:
    """A real sshd of the user running the test, on a free port of 127.0.0.1, with a host key
    and an authorized key of its own in a temporary folder; nothing of the machine's ssh
    set-up is read. connect() opens a real session to it with the real ssh client."""

    def __init__(self, test):
        self.folder = tempfile.mkdtemp()
        test.addCleanup(shutil.rmtree, self.folder, True)
        self.test = test
        for key in ("host", "client"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.path(key)], check=True)
        shutil.copy(self.path("client.pub"), self.path("authorized_keys"))
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        with open(self.path("sshd_config"), "w") as config:
            config.write(f"""ListenAddress 127.0.0.1:{self.port}
HostKey {self.path("host")}
AuthorizedKeysFile {self.path("authorized_keys")}
PidFile {self.path("sshd.pid")}
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
""")
        if os.getuid() == 0:
            # sshd started by root separates privileges into this folder, which the system's
            # ssh service makes at boot.
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.log = open(os.path.join(ARTIFACTS, "sshd.log"), "ab")
        test.addCleanup(self.log.close)
        self.process = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", self.path("sshd_config")],
                                        stdout=self.log, stderr=self.log)
        test.addCleanup(self.process.wait)
        test.addCleanup(self.process.terminate)
        wait_until(self.listening, what=f"sshd listening on port {self.port}")

    def path(self, name):
        return os.path.join(self.folder, name)

    def listening(self):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", self.port)) == 0

    def connect(self, *command):
        """The ssh client running command in a session; the remote shell's PID is on its
        first line of output, so that what the session leaves behind can be stopped."""
        client = subprocess.Popen(
            ["ssh", "-F", "/dev/null", "-i", self.path("client"), "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes",
             "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR",
             "-p", str(self.port), "-l", pwd.getpwuid(os.getuid()).pw_name, "127.0.0.1",
             "echo $$; exec " + " ".join(command)],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.test.addCleanup(client.stdout.close)
        self.test.addCleanup(client.wait)
        self.test.addCleanup(client.kill)
        remote = int(client.stdout.readline())
        self.test.addCleanup(self.stop_remote, remote)
        return client

    @staticmethod
    def stop_remote(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class PrivateVncServer:
    """A real x11vnc serving the test's X display on a free VNC port of 127.0.0.1, without a
    password. connect() is a real client: it goes through the RFB handshake and stays."""

    def __init__(self, test):
        self.test = test
        self.port = self.free_port()
        self.log = open(os.path.join(ARTIFACTS, "x11vnc.log"), "ab")
        test.addCleanup(self.log.close)
        self.process = subprocess.Popen(
            ["x11vnc", "-display", os.environ["DISPLAY"], "-rfbport", str(self.port), "-localhost", "-nopw",
             "-forever", "-shared", "-norc", "-noxdamage"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        test.addCleanup(self.process.wait)
        test.addCleanup(self.process.terminate)
        wait_until(self.listening, what=f"x11vnc listening on port {self.port}")

    @staticmethod
    def free_port():
        for port in range(5950, 6000):
            with socket.socket() as probe:
                try:
                    probe.bind(("127.0.0.1", port))
                except OSError:
                    continue
                return port
        raise unittest.SkipTest("no VNC port free on 127.0.0.1")

    def listening(self):
        if self.process.poll() is not None:
            raise AssertionError(f"x11vnc ended with status {self.process.returncode}")
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", self.port)) == 0

    def connect(self):
        client = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        self.test.addCleanup(client.close)

        def read(size):
            data = b""
            while len(data) < size:
                chunk = client.recv(size - len(data))
                if not chunk:
                    raise AssertionError(f"x11vnc hung up after {data!r}")
                data += chunk
            return data

        greeting = read(12)
        self.test.assertEqual(greeting, b"RFB 003.008\n")
        client.sendall(greeting)
        types = read(read(1)[0])
        self.test.assertIn(1, types, "no security of type None offered")
        client.sendall(b"\x01")
        self.test.assertEqual(read(4), b"\0\0\0\0", "the handshake failed")
        client.sendall(b"\x01")  # shared
        read(24)  # the frame buffer's size, format and name length
        return client


def ours(desktop):
    """Stayvane's inhibitors, as (what, who, why, mode)."""
    return [row for row in desktop.inhibitors() if row[1] == "Stayvane"]


class TriggerStories(DesktopTestCase):
    def record(self, trigger, moment):
        rows = ours(self.desktop)
        with open(os.path.join(ARTIFACTS, "inhibitors.txt"), "a") as out:
            out.write(f"{trigger} {moment}: {rows}\n")
        return rows

    def wait_held_naming(self, text, what):
        wait_until(lambda: any(text in row[2] for row in held(self.desktop, IDLE_INHIBITOR)),
                   timeout=20.0, what=what)

    def wait_released(self, what):
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=20.0, what=what)

    def player(self, status, identity="Firefox"):
        player = subprocess.Popen([os.path.join(SUPPORT, "mpris-player"), "story", "--identity", identity,
                                   "--status", status], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(player.kill)
        self.assertEqual(player.stdout.readline().strip(), "ready")
        return player

    @staticmethod
    def tell(player, command):
        player.stdin.write(command + "\n")
        player.stdin.flush()
        assert player.stdout.readline().strip() == "ok"

    def test_media_playing(self):
        self.start({"triggerMedia": True})
        player = self.player("Playing")
        self.wait_held_naming("Firefox is playing", "the inhibitor naming the player")
        self.record("media", "playing")
        self.desktop.screenshot("trigger-media-playing")
        self.tell(player, "status Paused")
        self.wait_released("the inhibitor to go when the player pauses")
        self.assertEqual(held(self.desktop, IDLE_INHIBITOR), self.record("media", "paused"))

    def test_player_on_a_muted_output(self):
        """mpv, a native PipeWire client whose stream names no process, plays on an output that
        the mute key silenced: after the minute of grace the player no longer counts."""
        if os.environ.get("STAYVANE_SOUND_SERVER") != "pipewire":
            self.skipTest("runs as test_media_story_pipewire: the minute of grace is waited once")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        silence = os.path.join(folder, "silence.wav")
        with wave.open(silence, "wb") as out:
            out.setnchannels(1)
            out.setsampwidth(2)
            out.setframerate(8000)
            out.writeframes(bytes(2 * 8000 * 300))
        self.start({"triggerMedia": True})
        player = subprocess.Popen([os.path.join(SUPPORT, "mpris-player"), "mpv", "--status", "Playing"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(player.kill)
        self.assertEqual(player.stdout.readline().strip(), "ready")
        self.tell(player, f"stream pw-play {silence}")
        wait_until(lambda: subprocess.run(["pactl", "list", "sink-inputs", "short"], capture_output=True,
                                          text=True).stdout.strip(), what="the player's stream")
        self.wait_held_naming("mpv is playing", "the inhibitor naming the player")
        self.record("media", "mpv playing")
        self.addCleanup(subprocess.run, ["pactl", "set-sink-mute", "@DEFAULT_SINK@", "0"])
        subprocess.run(["pactl", "set-sink-mute", "@DEFAULT_SINK@", "1"], check=True)
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=90.0,
                   what="the inhibitor to go a minute after the output was muted")
        self.record("media", "mpv on a muted output")
        subprocess.run(["pactl", "set-sink-mute", "@DEFAULT_SINK@", "0"], check=True)
        self.wait_held_naming("mpv is playing", "the player heard again")
        self.record("media", "mpv heard again")

    def test_app_running(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        app = os.path.join(folder, "story-backup")
        shutil.copy("/bin/sleep", app)
        self.start({"triggerApps": True, "triggerAppNames": ["story-backup"]})
        process = subprocess.Popen([app, "600"])
        self.addCleanup(process.kill)
        self.wait_held_naming("story-backup is running", "the inhibitor naming the program")
        self.record("apps", "running")
        process.kill()
        process.wait()
        self.wait_released("the inhibitor to go when the program ends")
        self.record("apps", "ended")

    def test_script_running(self):
        """A script run by its interpreter goes by the script's name."""
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        script = os.path.join(folder, "story-backup.sh")
        with open(script, "w") as out:
            out.write("read -r line\n")
        self.start({"triggerApps": True, "triggerAppNames": ["story-backup.sh"]})
        process = subprocess.Popen(["bash", script], stdin=subprocess.PIPE)
        self.addCleanup(process.kill)
        self.wait_held_naming("story-backup.sh is running", "the inhibitor naming the script")
        self.record("apps", "script running")
        process.stdin.close()
        process.wait()
        self.wait_released("the inhibitor to go when the script ends")
        self.record("apps", "script ended")

    def test_fullscreen_window(self):
        program = self.start({"triggerFullscreen": True})
        window = subprocess.Popen(["xmessage", "-name", "Totem", "-geometry", "300x100+0+0", "story"])
        self.addCleanup(window.kill)
        ids = wait_until(lambda: subprocess.run(["xdotool", "search", "--classname", "Totem"],
                                                capture_output=True, text=True).stdout.split(),
                         what="the window")
        window_id = ids[-1]
        subprocess.run(["xprop", "-id", window_id, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
                        "_NET_WM_STATE_FULLSCREEN"], check=True)
        subprocess.run(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW",
                        window_id], check=True)
        self.wait_held_naming("is fullscreen", "the inhibitor naming the fullscreen window")
        self.record("fullscreen", "focused")

        # The panel opened over the film takes the focus, as a window manager gives it: the
        # film still counts. The film focused again is the marker that the change was seen.
        self.desktop.open_panel()
        panels = [window for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "stayvane"],
                                                      capture_output=True, text=True).stdout.split()]
        self.assertTrue(panels)
        subprocess.run(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW",
                        panels[-1]], check=True)
        self.desktop.screenshot("trigger-fullscreen-panel-focused")
        self.assertTrue(self.record("fullscreen", "panel focused"))
        subprocess.run(["xprop", "-root", "-f", "_NET_ACTIVE_WINDOW", "32x", "-set", "_NET_ACTIVE_WINDOW",
                        window_id], check=True)
        subprocess.run(["xprop", "-id", window_id, "-remove", "_NET_WM_STATE"], check=True)
        self.wait_released("the inhibitor to go when the window leaves fullscreen")
        self.record("fullscreen", "left")
        self.assertEqual(sum("Trigger ended" in line for line in program.log()), 1, program.log())

    def test_busy_until_the_download_is_done(self):
        """A real download over a network interface keeps the machine awake, named by its rate,
        and the row lets go once the network has been quiet for the quiet time."""
        network = PrivateNetwork(self)
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        with open(os.path.join(folder, "big"), "wb") as out:
            out.truncate(64 << 20)
        server = subprocess.Popen([*network.run_in(network.server), "/usr/bin/python3", "-m", "http.server",
                                   "--bind", "10.77.0.2", "--directory", folder, "8080"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(server.wait)
        self.addCleanup(server.kill)
        quiet = 6
        program = self.start({"triggerBusy": True, "busyQuietSeconds": quiet, "busyDiskRate": 0,
                              "busyProcessorPercent": 0}, wrapper=network.run_in(network.job))
        download = subprocess.Popen([*network.run_in(network.job), "curl", "--silent", "--retry", "5",
                                     "--retry-connrefused", "--limit-rate", "2M", "--output", "/dev/null",
                                     "http://10.77.0.2:8080/big"])
        self.addCleanup(download.wait)
        self.addCleanup(download.kill)
        self.wait_held_naming("Stayvane: Downloading: ", "the inhibitor naming the download")
        self.record("busy", "downloading")
        # The Awake tab scrolled down to its Automatic section, with the row naming the download.
        x, y, _, _ = self.desktop.open_panel()
        for _ in range(20):
            self.desktop.click(x + 160, y + 300, button=5)
        self.desktop.screenshot("trigger-busy-downloading")
        program.wait_for_log("Trigger: Downloading: ")

        download.kill()
        download.wait()
        done = time.monotonic()
        self.assertTrue(held(self.desktop, IDLE_INHIBITOR), "let go as the download ended")
        wait_until(lambda: not held(self.desktop, IDLE_INHIBITOR), timeout=quiet + 15.0,
                   what="the inhibitor to go after the quiet time")
        self.assertGreaterEqual(time.monotonic() - done, quiet - 0.5, "let go before the quiet time")
        self.record("busy", f"quiet for {quiet} s")
        program.wait_for_log("Trigger ended")
    def test_screen_connected(self):
        """Docked: an external monitor plugged in beside the laptop's panel keeps awake, named
        by the session; the panel itself does not count."""
        subprocess.run(["xrandr", "--setmonitor", "eDP-1", "auto", "screen"], check=True)
        self.addCleanup(subprocess.run, ["xrandr", "--delmonitor", "eDP-1"])
        self.addCleanup(subprocess.run, ["xrandr", "--fb", "1920x1080"])
        self.addCleanup(subprocess.run, ["xrandr", "--delmonitor", "DELL U2720Q"])
        self.start({"triggerScreen": True})
        subprocess.run(["xrandr", "--setmonitor", "DELL U2720Q", "1920/600x1080/340+1920+0", "none"], check=True)
        subprocess.run(["xrandr", "--fb", "3840x1080"], check=True)
        self.wait_held_naming("DELL U2720Q is connected", "the inhibitor naming the monitor")
        self.assertEqual({row[2] for row in held(self.desktop, IDLE_INHIBITOR)},
                         {"Stayvane: DELL U2720Q is connected"})
        self.record("screen", "docked")
        x, y, width, height = self.desktop.open_panel()
        for _ in range(10):  # down to the row in the Automatic section
            self.desktop.click(x + width // 2, y + height // 2, 5)
        self.desktop.screenshot("trigger-screen-connected")
        subprocess.run(["xrandr", "--delmonitor", "DELL U2720Q"], check=True)
        subprocess.run(["xrandr", "--fb", "1920x1080"], check=True)
        self.wait_released("the inhibitor to go when the monitor is unplugged")
        self.record("screen", "undocked")

    def test_someone_connected_over_ssh(self):
        """A real SSH session from 127.0.0.1 to a real sshd keeps awake, named by its peer, and
        lets go when the client hangs up, though the program it ran is left running."""
        sshd = PrivateSshd(self)
        program = self.start({"triggerRemoteSession": True})
        client = sshd.connect("sleep", "600")
        self.wait_held_naming("SSH from 127.0.0.1", "the inhibitor naming the SSH peer")
        self.assertEqual({row[2] for row in held(self.desktop, IDLE_INHIBITOR)}, {"Stayvane: SSH from 127.0.0.1"})
        self.record("remote session", "connected")
        program.wait_for_log("Trigger: SSH from 127.0.0.1")
        x, y, width, height = self.desktop.open_panel()
        for _ in range(10):  # down to the row in the Automatic section
            self.desktop.click(x + width // 2, y + height // 2, 5)
        self.desktop.screenshot("trigger-remote-session")

        client.kill()
        client.wait()
        self.wait_released("the inhibitor to go when the SSH session has ended")
        self.record("remote session", "hung up")

    def test_someone_connected_over_vnc(self):
        """A real VNC client of a real x11vnc serving this display keeps awake, named by its
        peer, and lets go when the client hangs up while the server stays."""
        server = PrivateVncServer(self)
        program = self.start({"triggerRemoteSession": True})
        client = server.connect()
        self.wait_held_naming("VNC from 127.0.0.1", "the inhibitor naming the VNC peer")
        self.assertEqual({row[2] for row in held(self.desktop, IDLE_INHIBITOR)}, {"Stayvane: VNC from 127.0.0.1"})
        self.record("remote desktop", "connected")
        program.wait_for_log("Trigger: VNC from 127.0.0.1")

        client.close()
        self.wait_released("the inhibitor to go when the VNC client has hung up")
        self.record("remote desktop", "hung up")
        self.assertIsNone(server.process.poll(), "x11vnc ended with its client")

    def test_lid_closed(self):
        program = self.start({"operationMode": "auto"})
        self.desktop.set_lid(True)
        program.wait_for_log("Auto mode: lid closed, activating...")
        self.wait_held_naming("lid is closed", "the inhibitor naming the lid")
        self.record("lid", "closed")
        self.desktop.set_lid(False)
        self.wait_released("the inhibitor to go when the lid opens")
        self.record("lid", "opened")

    def test_user_turning_off_pauses_a_trigger(self):
        program = self.start({"triggerMedia": True})
        player = self.player("Playing")
        self.wait_held_naming("Firefox is playing", "the inhibitor naming the player")
        subprocess.run([os.environ["STAYVANE_BINARY"], "--deactivate"], check=True, timeout=10)
        self.wait_released("the user's deactivation to win over the playing player")
        # The pause lasts until the player has stopped once.
        self.tell(player, "status Paused")
        self.tell(player, "status Playing")
        self.wait_held_naming("Firefox is playing", "the trigger counting again after it ended once")
        self.assertTrue(program.running())

    def test_quit_while_media_plays_then_start_again(self):
        """What the media row kept awake is not the user's activation: quit while a player
        plays and start again with the player stopped, and nothing keeps awake."""
        program = self.start({"triggerMedia": True})
        player = self.player("Playing")
        self.wait_held_naming("Firefox is playing", "the inhibitor naming the player")
        self.desktop.click_panel(QUIT)
        self.assertEqual(program.wait(), 0)
        self.tell(player, "status Stopped")
        saved = Desktop.settings().get("lastActive", False)

        program = self.start()
        status = subprocess.run([os.environ["STAYVANE_BINARY"], "--status"], capture_output=True, text=True,
                                timeout=10)
        self.record("media, quit while playing", f"started again: {status.stdout.strip()}")
        self.assertEqual((status.stdout.strip(), status.returncode), ("inactive", 1))
        self.assertFalse(saved, "the media row's keep-awake was saved as the user's")
        self.assertFalse(program.has_logged("Restoring last state: active"))
        self.assertEqual(ours(self.desktop), [])
        self.assertEqual(Desktop.virtual_monitors(), [])

    def test_pause_and_play_cycles_are_quiet(self):
        """Three pause/play cycles of a real player keep awake and release each time without
        a notification; the user's own activation afterwards is the first one dunst shows."""
        program = self.start({"triggerMedia": True})
        player = self.player("Playing", identity="VLC media player")
        for cycle in range(3):
            if cycle:
                self.tell(player, "status Playing")
            self.wait_held_naming("VLC media player is playing", f"the inhibitor of play {cycle + 1}")
            self.tell(player, "status Paused")
            self.wait_released(f"the inhibitor to go at pause {cycle + 1}")
        self.assertEqual(sum("Trigger ended" in line for line in program.log()), 3)
        # A notice of the user's own is the marker: the program's notices reach dunst in order.
        control("--activate")
        wait_until(lambda: Desktop.notifications(), what="the activation notice")
        shown = Desktop.notifications()
        self.record("media, three pause/play cycles", f"notifications: {shown}")
        self.assertEqual([summary for summary, _ in shown], ["Stayvane Activated"])

    def test_automatic_row_notices_when_asked_for(self):
        """With "Notify when automatic rows start or stop" on, a row's start and end each say
        what keeps awake, without a sound."""
        self.start({"triggerMedia": True, "notifyAutomaticRows": True})
        player = self.player("Playing", identity="VLC media player")
        self.wait_held_naming("VLC media player is playing", "the inhibitor naming the player")
        # Named by its bus name until its own name is read, then in place by that.
        wait_until(lambda: ("Keeping awake: VLC media player is playing", "") in Desktop.notifications(),
                   what="the start notice")
        self.tell(player, "status Paused")
        wait_until(lambda: any(summary == "No longer keeping awake: VLC media player is playing"
                               for summary, _ in Desktop.notifications()), what="the end notice")

    @staticmethod
    def upower():
        return dbus.SessionBus().get_object("org.freedesktop.UPower", "/org/freedesktop/UPower")

    def set_battery(self, on_battery, percentage):
        """A machine with one battery at percentage, on battery power or on mains."""
        upower = self.upower()
        upower.SetupDisplayDevice(dbus.UInt32(2), dbus.UInt32(2 if on_battery else 1), dbus.Double(percentage),
                                  dbus.Double(percentage / 2), dbus.Double(50.0), dbus.Double(10.0),
                                  dbus.Int64(3600), dbus.Int64(0), dbus.Boolean(True), "battery", dbus.UInt32(1),
                                  dbus_interface="org.freedesktop.DBus.Mock")
        upower.Set("org.freedesktop.UPower", "OnBattery", dbus.Boolean(on_battery),
                   dbus_interface="org.freedesktop.DBus.Properties")

    def test_only_on_mains_power(self):
        self.set_battery(False, 80.0)
        self.start({"triggerMedia": True, "onlyOnMainsPower": True})
        self.player("Playing")
        self.wait_held_naming("Firefox is playing", "the inhibitor naming the player on mains")
        self.set_battery(True, 79.0)
        self.wait_released("the trigger suspended on battery")
        self.record("media on battery (only on mains)", "suspended")
        self.set_battery(False, 79.0)
        self.wait_held_naming("Firefox is playing", "the trigger counting again on mains")

    def test_low_battery_stops_the_users_keep_awake(self):
        self.set_battery(True, 30.0)
        program = self.start({"stopOnLowBattery": True, "lowBatteryPercent": 20})
        subprocess.run([os.environ["STAYVANE_BINARY"], "--activate"], check=True, timeout=10)
        self.wait_held_naming("Stayvane: kept awake by the user", "the user's own inhibitor")
        self.record("user on battery", "30 %")
        self.set_battery(True, 19.0)
        self.wait_released("the user's keep-awake stopped below the limit")
        self.record("user on battery", "19 % (stop below 20 %)")
        program.wait_for_log("Battery below 20 %: keep-awake stopped")
        wait_until(lambda: "Battery below 20 %: keep-awake stopped"
                   in [summary for summary, _ in self.desktop.notifications()], what="the notification")
        status = subprocess.run([os.environ["STAYVANE_BINARY"], "--status"], capture_output=True, text=True,
                                timeout=10)
        self.assertEqual(status.stdout.strip(), "inactive")

if __name__ == "__main__":
    unittest.main(verbosity=2)
