# SPDX-License-Identifier: GPL-3.0-or-later
'''logind's inhibitor locks and sessions, for dbusmock, as logind keeps them: each lock
listed with the uid and pid of the process that asked, for as long as the file descriptor
handed out stays open; sessions added and removed by the test (AddSession, RemoveSession on
the mock interface) with SessionNew and SessionRemoved, their properties changed with
UpdateProperties on the session's object.

Parameters: "silent": true makes ListInhibitors never answer.
'''

import os

import dbus
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SESSION_IFACE = 'org.freedesktop.login1.Session'
MOCK_IFACE = 'org.freedesktop.DBus.Mock'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.parameters = parameters
    mock.locks = []
    mock.sessions = {}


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


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='a(susso)')
def ListSessions(self):
    return dbus.Array([(session_id, dbus.UInt32(uid), user, '', dbus.ObjectPath(path))
                       for session_id, (uid, user, path) in self.sessions.items()], signature='(susso)')


@dbus.service.method(MOCK_IFACE, in_signature='susa{sv}', out_signature='o')
def AddSession(self, session_id, uid, user, properties):
    """A session of user uid; properties (Remote, RemoteHost, Type, Service, State...) over
    those of a local text session."""
    path = dbus.ObjectPath(f'{MAIN_OBJ}/session/{session_id}')
    values = {'Id': session_id, 'Name': user, 'User': (dbus.UInt32(uid), dbus.ObjectPath(f'{MAIN_OBJ}/user/{uid}')),
              'Remote': False, 'RemoteHost': '', 'RemoteUser': '', 'Type': 'tty', 'Class': 'user',
              'Service': 'login', 'State': 'active', 'Leader': dbus.UInt32(1)}
    values.update(properties)
    self.AddObject(path, SESSION_IFACE, values, [])
    self.sessions[str(session_id)] = (int(uid), str(user), path)
    self.EmitSignal(MAIN_IFACE, 'SessionNew', 'so', [session_id, path])
    return path


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def RemoveSession(self, session_id):
    _, _, path = self.sessions.pop(str(session_id))
    self.RemoveObject(path)
    self.EmitSignal(MAIN_IFACE, 'SessionRemoved', 'so', [session_id, path])
