# SPDX-License-Identifier: GPL-3.0-or-later
'''PowerDevil's policy agent (org.kde.Solid.PowerManagement.PolicyAgent), for dbusmock:
AddInhibition(types, who, why) answers a cookie, ReleaseInhibition(cookie) ends it,
ListInhibitions lists (who, why) of every one held.

Parameters: "silent": true makes ListInhibitions never answer.
'''

import dbus

BUS_NAME = 'org.kde.Solid.PowerManagement.PolicyAgent'
MAIN_OBJ = '/org/kde/Solid/PowerManagement/PolicyAgent'
MAIN_IFACE = 'org.kde.Solid.PowerManagement.PolicyAgent'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.parameters = parameters
    mock.inhibitions = {}
    mock.last_cookie = 0


@dbus.service.method(MAIN_IFACE, in_signature='uss', out_signature='u')
def AddInhibition(self, _types, who, why):
    self.last_cookie += 1
    self.inhibitions[self.last_cookie] = (str(who), str(why))
    return dbus.UInt32(self.last_cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def ReleaseInhibition(self, cookie):
    self.inhibitions.pop(int(cookie), None)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='a(ss)', async_callbacks=('reply', 'error'))
def ListInhibitions(self, reply=None, error=None):
    if self.parameters.get('silent'):
        return
    reply(dbus.Array(self.inhibitions.values(), signature='(ss)'))
