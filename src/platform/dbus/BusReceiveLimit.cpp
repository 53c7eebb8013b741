// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/BusReceiveLimit.h"

#include <dbus/dbus.h>

namespace stayvane::dbus {

void keepReadingLargeMessages(const QDBusConnection& bus)
{
    if (auto* connection = static_cast<DBusConnection*>(bus.internalPointer()))
        dbus_connection_set_max_received_size(connection, liveMessagesLimit);
}

} // namespace stayvane::dbus
