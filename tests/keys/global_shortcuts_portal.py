# SPDX-License-Identifier: GPL-3.0-or-later
'''A desktop portal offering org.freedesktop.portal.GlobalShortcuts, for dbusmock.

Sessions and requests answer like xdg-desktop-portal: each call returns a Request object
path derived from the caller's unique name and handle_token, and the Response signal
follows on that path. Parameters: {"grant": false} makes BindShortcuts answer "cancelled".
Mock methods: Activate(id) emits Activated for every open session, OpenSessions() lists
them, BindRequests() lists each BindShortcuts call as "id=preferred_trigger".
'''

import dbus
from dbusmock import MOCK_IFACE, mockobject
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.GlobalShortcuts'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(1)})
    mock.grant = parameters.get('grant', True)
    mock.open_sessions = []
    mock.bind_requests = []


def _sender_part(sender):
    return sender[1:].replace('.', '_')


def _respond(mock, path, code, results):
    mock.AddObject(path, 'org.freedesktop.portal.Request', {}, [])

    def emit():
        mockobject.objects[path].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}',
                                            [dbus.UInt32(code), dbus.Dictionary(results, signature='sv')])
        return False

    GLib.timeout_add(20, emit)
    return dbus.ObjectPath(path)


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender=None):
    part = _sender_part(sender)
    session = f'{MAIN_OBJ}/session/{part}/{options["session_handle_token"]}'
    self.AddObject(session, 'org.freedesktop.portal.Session', {}, [
        ('Close', '', '', f'objects["{MAIN_OBJ}"].open_sessions.remove("{session}")'),
    ])
    self.open_sessions.append(session)
    request = f'{MAIN_OBJ}/request/{part}/{options["handle_token"]}'
    return _respond(self, request, 0, {'session_handle': dbus.ObjectPath(session)})


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender')
def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None):
    request = f'{MAIN_OBJ}/request/{_sender_part(sender)}/{options["handle_token"]}'
    self.bind_requests.append(' '.join(f'{shortcut_id}={props.get("preferred_trigger", "")}'
                                       for shortcut_id, props in shortcuts))
    if not self.grant:
        return _respond(self, request, 1, {})
    bound = dbus.Array([dbus.Struct((shortcut_id, dbus.Dictionary(
        {'description': props.get('description', ''),
         'trigger_description': props.get('preferred_trigger', '')}, signature='sv')))
        for shortcut_id, props in shortcuts], signature='(sa{sv})')
    return _respond(self, request, 0, {'shortcuts': bound})


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def Activate(self, shortcut_id):
    for session in self.open_sessions:
        self.EmitSignal(MAIN_IFACE, 'Activated', 'osta{sv}',
                        [dbus.ObjectPath(session), shortcut_id, dbus.UInt64(0), dbus.Dictionary({}, signature='sv')])


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def OpenSessions(self):
    return dbus.Array(self.open_sessions, signature='s')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def BindRequests(self):
    return dbus.Array(self.bind_requests, signature='s')
