# SPDX-License-Identifier: GPL-3.0-or-later
'''gnome-session's org.gnome.SessionManager inhibitors, for dbusmock.

Inhibit(app_id, toplevel_xid, reason, flags) answers a cookie, as gnome-session does;
parameters: "reply_ms" delays the answer; "refuse": a text makes it answer with that
error (GNOME 43 refuses an empty application id). Uninhibit(cookie) ends one.
GetInhibitors() lists the object paths of the held ones, each an
org.gnome.SessionManager.Inhibitor with GetAppId, GetReason and GetFlags.
Mock method: Inhibitors() lists the held ones as "app_id flags=N".
'''

import dbus
from dbusmock import MOCK_IFACE
from gi.repository import GLib

BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
INHIBITOR_IFACE = 'org.gnome.SessionManager.Inhibitor'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.parameters = parameters
    mock.inhibitors = {}
    mock.last_cookie = 0


@dbus.service.method(MAIN_IFACE, in_signature='susu', out_signature='u', async_callbacks=('reply', 'error'))
def Inhibit(self, app_id, toplevel_xid, reason, flags, reply=None, error=None):
    def answer():
        refusal = self.parameters.get('refuse')
        if refusal:
            error(dbus.exceptions.DBusException(refusal, name='org.gnome.SessionManager.GeneralError'))
            return False
        self.last_cookie += 1
        self.inhibitors[self.last_cookie] = f'{app_id} flags={int(flags)}'
        self.AddObject(inhibitor_path(self.last_cookie), INHIBITOR_IFACE, {}, [
            ('GetAppId', '', 's', f'ret = {str(app_id)!r}'),
            ('GetReason', '', 's', f'ret = {str(reason)!r}'),
            ('GetFlags', '', 'u', f'ret = dbus.UInt32({int(flags)})'),
        ])
        reply(dbus.UInt32(self.last_cookie))
        return False

    delay = self.parameters.get('reply_ms', 0)
    if delay:
        GLib.timeout_add(delay, answer)
    else:
        answer()


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def Uninhibit(self, cookie):
    if self.inhibitors.pop(int(cookie), None) is not None:
        self.RemoveObject(inhibitor_path(cookie))


def inhibitor_path(cookie):
    return f'{MAIN_OBJ}/Inhibitor{int(cookie)}'


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='ao')
def GetInhibitors(self):
    return dbus.Array([inhibitor_path(cookie) for cookie in sorted(self.inhibitors)], signature='o')


@dbus.service.method(MOCK_IFACE, in_signature='', out_signature='as')
def Inhibitors(self):
    return dbus.Array(sorted(self.inhibitors.values()), signature='s')
