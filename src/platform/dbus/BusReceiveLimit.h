// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>

namespace stayvane::dbus {

// libdbus stops reading a connection while the messages it has handed over and not yet
// freed hold more than 63 MB, and Qt does not always start it again once they are freed: a
// peer's single 64 MiB message would then leave the connection deaf for good. The bound is
// raised past what the bus lets a few messages carry, so reading never stops for it.
inline constexpr long liveMessagesLimit = 1024L * 1024 * 1024;

void keepReadingLargeMessages(const QDBusConnection& bus);

} // namespace stayvane::dbus
