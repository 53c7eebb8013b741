# SPDX-License-Identifier: GPL-3.0-or-later
'''logind for dbusmock, the one every test run uses: python3-dbusmock's logind template
(the manager's methods and properties, seats, sessions and users that the desktops read)
with inhibitor locks kept as logind keeps them: each listed with the uid and pid of the
process that asked, for as long as the file descriptor handed out stays open; and sessions
that come and go as logind announces them (OpenSession, CloseSession on the mock interface:
SessionNew, SessionRemoved), their properties changed with UpdateProperties on the session.

Parameters: those of dbusmock's template ("CanSuspend", "IdleAction", ...), and
"silent": true makes ListInhibitors never answer.
'''

import os

import dbus
from dbusmock import mockobject
from dbusmock.templates import logind as dbusmock_logind
# Picked up as this template's own methods: the rest of the manager, and the mock's helpers.
from dbusmock.templates.logind import AddSeat, AddSession, AddUser, ListSessions, ListUsers  # noqa: F401
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SESSION_IFACE = 'org.freedesktop.login1.Session'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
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


@dbus.service.method(MOCK_IFACE, in_signature='susa{sv}', out_signature='o')
def OpenSession(self, session_id, uid, username, properties):
    """A session of user uid on seat0, as logind announces it; properties (Remote,
    RemoteHost, Type, Service, State...) over those of dbusmock's session."""
    path = AddSession(self, session_id, 'seat0', uid, username, True)
    session = mockobject.objects[path]
    for name, value in properties.items():
        session.props[SESSION_IFACE][name] = value
    self.EmitSignal(MAIN_IFACE, 'SessionNew', 'so', [session_id, path])
    return path


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def CloseSession(self, session_id):
    path = dbus.ObjectPath(f'{MAIN_OBJ}/session/{session_id}')
    self.RemoveObject(path)
    self.EmitSignal(MAIN_IFACE, 'SessionRemoved', 'so', [session_id, path])
