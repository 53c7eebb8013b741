# SPDX-License-Identifier: GPL-3.0-or-later
'''A desktop portal offering org.freedesktop.portal.Inhibit, for dbusmock.

Each Inhibit call makes a Request object at the path xdg-desktop-portal derives from the
caller's unique name and handle_token, and answers through its Response signal, as the
parameters say: {"response": 0} (default) grants, any other code refuses; "response_ms"
delays the Response; "never": true sends none; "reply_ms" delays the method's own reply;
"reply_type": "s" answers with a string instead of an object path.
Mock methods: Requests() lists each call as "flags=N token=T", Held() the granted requests
not closed yet, Closed() the paths closed through Request.Close.
'''

import dbus
from dbusmock import MOCK_IFACE, mockobject
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.Inhibit'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddProperties(MAIN_IFACE, {'version': dbus.UInt32(3)})
    mock.parameters = parameters
    mock.requests = []
    mock.held = []
    mock.closed = []


def _answer(mock, path):
    if path in mock.closed:
        return False
    code = mock.parameters.get('response', 0)
    if code == 0:
        mock.held.append(path)
    mockobject.objects[path].EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}',
                                        [dbus.UInt32(code), dbus.Dictionary({}, signature='sv')])
    return False


def _make_request(mock, path):
    main = f'objects["{MAIN_OBJ}"]'
    mock.AddObject(path, 'org.freedesktop.portal.Request', {}, [
        ('Close', '', '', f'{main}.closed.append("{path}"); '
                          f'{main}.held.remove("{path}") if "{path}" in {main}.held else None'),
    ])
    if not mock.parameters.get('never', False):
        GLib.timeout_add(mock.parameters.get('response_ms', 10), _answer, mock, path)


# No out_signature: the reply's type follows the value, so "reply_type" can send a wrong one.
@dbus.service.method(MAIN_IFACE, in_signature='sua{sv}', sender_keyword='sender',
                     async_callbacks=('reply', 'error'))
def Inhibit(self, window, flags, options, sender=None, reply=None, error=None):
    token = options.get('handle_token', '')
    self.requests.append(f'flags={int(flags)} token={token}')
    path = f'{MAIN_OBJ}/request/{sender[1:].replace(".", "_")}/{token}'

    def answer():
        if self.parameters.get('reply_type') == 's':
            reply(dbus.String(path))
            return False
        _make_request(self, path)
        reply(dbus.ObjectPath(path))
        return False

    delay = self.parameters.get('reply_ms', 0)
    if delay:
        GLib.timeout_add(delay, answer)
    else:
        answer()


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Requests(self):
    return dbus.Array(self.requests, signature='s')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Held(self):
    return dbus.Array(self.held, signature='s')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Closed(self):
    return dbus.Array(self.closed, signature='s')
