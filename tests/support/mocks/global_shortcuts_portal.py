# SPDX-License-Identifier: GPL-3.0-or-later
'''A desktop portal offering org.freedesktop.portal.GlobalShortcuts, for dbusmock.

Sessions and requests answer like xdg-desktop-portal: each call returns a Request object
path derived from the caller's unique name and handle_token, and the Response signal
follows on that path. Parameters:
  "grant": false        BindShortcuts answers "cancelled"
  "delay_ms": N         each method answers (and then responds) only after N ms
  "shortcuts": KIND     BindShortcuts responds with a `shortcuts` result of another kind:
                        "empty" (binds nothing), or a wrong type "a(ii)", "a(sv)", "a{sv}",
                        "aa{sv}", "a(s)"
  "session": KIND       CreateSession responds with results of a wrong type "a{ss}", "ai",
                        or a session_handle that is "empty", "not-a-path" or a number
Mock methods: Activate(id) emits Activated for every open session, OpenSessions() lists
them, BindRequests() lists each BindShortcuts call as "id=preferred_trigger",
EmitHostile(kind) emits "ShortcutsChanged" with shortcuts of type a{sv} or "Activated"
with the wrong argument types for every open session.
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
    mock.delay_ms = parameters.get('delay_ms', 0)
    mock.shortcuts_kind = parameters.get('shortcuts')
    mock.session_kind = parameters.get('session')
    mock.open_sessions = []
    mock.bind_requests = []


def _sender_part(sender):
    return sender[1:].replace('.', '_')


def _later(mock, function):
    GLib.timeout_add(mock.delay_ms, lambda: function() and False)


def _respond(mock, path, code, results, results_signature='a{sv}'):
    mock.AddObject(path, 'org.freedesktop.portal.Request', {}, [])

    def emit():
        mockobject.objects[path].EmitSignal('org.freedesktop.portal.Request', 'Response',
                                            'u' + results_signature, [dbus.UInt32(code), results])
        return False

    GLib.timeout_add(20, emit)
    return dbus.ObjectPath(path)


def _variant(value):
    return dbus.String(value, variant_level=1)


HOSTILE_SHORTCUTS = {
    'empty': lambda: dbus.Array([], signature='(sa{sv})'),
    'a(ii)': lambda: dbus.Array([dbus.Struct((dbus.Int32(1), dbus.Int32(2)), signature='ii')], signature='(ii)'),
    'a(sv)': lambda: dbus.Array([dbus.Struct(('toggle-keep-awake', _variant('x')), signature='sv')],
                                signature='(sv)'),
    'a{sv}': lambda: dbus.Dictionary({'toggle-keep-awake': _variant('x')}, signature='sv'),
    'aa{sv}': lambda: dbus.Array([dbus.Dictionary({'id': _variant('toggle-keep-awake')}, signature='sv')],
                                 signature='a{sv}'),
    'a(s)': lambda: dbus.Array([dbus.Struct(('toggle-keep-awake',), signature='s')], signature='(s)'),
}


def _session_results(kind, session):
    '''The CreateSession results and their signature.'''
    if kind == 'a{ss}':
        return dbus.Dictionary({'session_handle': session}, signature='ss'), 'a{ss}'
    if kind == 'ai':
        return dbus.Array([1, 2], signature='i'), 'ai'
    handles = {'empty': dbus.String('', variant_level=1),
               'not-a-path': dbus.String('session 1', variant_level=1),
               'number': dbus.UInt32(7, variant_level=1)}
    handle = handles.get(kind, dbus.ObjectPath(session, variant_level=1))
    return dbus.Dictionary({'session_handle': handle}, signature='sv'), 'a{sv}'


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender',
                     async_callbacks=('reply', 'error'))
def CreateSession(self, options, sender=None, reply=None, error=None):
    part = _sender_part(sender)
    session = f'{MAIN_OBJ}/session/{part}/{options["session_handle_token"]}'
    self.AddObject(session, 'org.freedesktop.portal.Session', {}, [
        ('Close', '', '', f'objects["{MAIN_OBJ}"].open_sessions.remove("{session}")'),
    ])
    self.open_sessions.append(session)
    request = f'{MAIN_OBJ}/request/{part}/{options["handle_token"]}'
    results, signature = _session_results(self.session_kind, session)
    _later(self, lambda: reply(_respond(self, request, 0, results, signature)))


@dbus.service.method(MAIN_IFACE, in_signature='oa(sa{sv})sa{sv}', out_signature='o', sender_keyword='sender',
                     async_callbacks=('reply', 'error'))
def BindShortcuts(self, session, shortcuts, parent_window, options, sender=None, reply=None, error=None):
    request = f'{MAIN_OBJ}/request/{_sender_part(sender)}/{options["handle_token"]}'
    self.bind_requests.append(' '.join(f'{shortcut_id}={props.get("preferred_trigger", "")}'
                                       for shortcut_id, props in shortcuts))
    if not self.grant:
        _later(self, lambda: reply(_respond(self, request, 1, dbus.Dictionary({}, signature='sv'))))
        return
    if self.shortcuts_kind:
        bound = HOSTILE_SHORTCUTS[self.shortcuts_kind]()
    else:
        bound = dbus.Array([dbus.Struct((shortcut_id, dbus.Dictionary(
            {'description': props.get('description', ''),
             'trigger_description': props.get('preferred_trigger', '')}, signature='sv')))
            for shortcut_id, props in shortcuts], signature='(sa{sv})')
    results = dbus.Dictionary({'shortcuts': bound}, signature='sv')
    _later(self, lambda: reply(_respond(self, request, 0, results)))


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


@dbus.service.method(MOCK_IFACE, in_signature='s', out_signature='')
def EmitHostile(self, kind):
    for session in self.open_sessions:
        if kind == 'ShortcutsChanged':
            self.EmitSignal(MAIN_IFACE, 'ShortcutsChanged', 'oa{sv}',
                            [dbus.ObjectPath(session), HOSTILE_SHORTCUTS['a{sv}']()])
        else:
            self.EmitSignal(MAIN_IFACE, 'Activated', 'sst',
                            [session, 'toggle-keep-awake', dbus.UInt64(0)])
