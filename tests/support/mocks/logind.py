# SPDX-License-Identifier: GPL-3.0-or-later
'''logind for dbusmock, the one every test run uses: python3-dbusmock's logind template
(the manager's methods and properties, seats, sessions and users that the desktops read)
with inhibitor locks kept as logind keeps them: each listed with the uid and pid of the
process that asked, for as long as the file descriptor handed out stays open.

Parameters: those of dbusmock's template ("CanSuspend", "IdleAction", ...), and
"silent": true makes ListInhibitors never answer.
'''

import os

import dbus
from dbusmock.templates import logind as dbusmock_logind
# Picked up as this template's own methods: the rest of the manager, and the mock's helpers.
from dbusmock.templates.logind import AddSeat, AddSession, AddUser, ListSessions, ListUsers  # noqa: F401
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SYSTEM_BUS = True


def load(mock, parameters):
    dbusmock_logind.load(mock, parameters)
    mock.parameters = parameters
    mock.locks = []


def caller(mock, sender):
    daemon = dbus.Interface(mock.connection.get_object('org.freedesktop.DBus', '/org/freedesktop/DBus'),
                            'org.freedesktop.DBus')
    return int(daemon.GetConnectionUnixUser(sender)), int(daemon.GetConnectionUnixProcessID(sender))


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h', sender_keyword='sender')
def Inhibit(self, what, who, why, mode, sender=None):
    uid, pid = caller(self, sender)
    read_end, write_end = os.pipe()
    lock = (str(what), str(who), str(why), str(mode), dbus.UInt32(uid), dbus.UInt32(pid))
    self.locks.append(lock)

    def dropped(fd, _condition):
        os.close(fd)
        # A test may have taken it off the list already (a lock lost in a suspend).
        if lock in self.locks:
            self.locks.remove(lock)
        return False

    GLib.unix_fd_add_full(GLib.PRIORITY_HIGH, read_end, GLib.IO_HUP, dropped)
    GLib.idle_add(os.close, write_end)
    return dbus.types.UnixFd(write_end)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='a(ssssuu)', async_callbacks=('reply', 'error'))
def ListInhibitors(self, reply=None, error=None):
    if self.parameters.get('silent'):
        return
    reply(dbus.Array(self.locks, signature='(ssssuu)'))
