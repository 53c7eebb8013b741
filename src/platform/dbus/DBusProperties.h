// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/dbus/DBusCall.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace stayvane::dbus {

inline const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// One org.freedesktop.DBus.Properties.PropertiesChanged signal.
struct PropertiesChange
{
    QString interface;
    QVariantMap changed;
    QStringList invalidated;
};

// The signal's content; nothing when it does not carry the signal's signature (sa{sv}as).
std::optional<PropertiesChange> readPropertiesChanged(const QDBusMessage& message);

// Properties.Get of object.interface's property `name` without waiting: `done` gets the
// call's result and the value taken out of its variant (invalid when the call failed or
// answered something other than a variant).
using PropertyDone = std::function<void(const CallResult& result, const QVariant& value)>;
void getProperty(const QDBusConnection& bus, const Target& object, const QString& name, PropertyDone done);

// Properties.GetAll of object.interface without waiting: `done` gets the properties, or
// nothing with the call's status (or -EIO for an answer of the wrong type).
using PropertiesDone = std::function<void(int status, const std::optional<QVariantMap>& properties)>;
void getAllProperties(const QDBusConnection& bus, const Target& object, PropertiesDone done);

} // namespace stayvane::dbus
