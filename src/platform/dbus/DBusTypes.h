// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusArgument>
#include <QDBusMessage>
#include <QString>
#include <QVariant>
#include <optional>

namespace stayvane::dbus {

// Checks of what a peer sent before it is read. Qt demarshals a value whose type it was
// not told about into a QDBusArgument, and reading that as the wrong type aborts in
// libdbus: every reader checks the D-Bus signature first.

// The D-Bus signature of a value as Qt handed it over: the one of a not yet demarshalled
// argument, or the one of the value's own type; empty for a value D-Bus cannot carry.
QString signatureOf(const QVariant& value);

// Whether the message carries exactly arguments of this signature ("ua{sv}").
bool hasSignature(const QDBusMessage& message, QLatin1StringView signature);

// The value inside a variant (a property read with Properties.Get); the value itself when
// it is not wrapped.
QVariant unwrapVariant(const QVariant& value);

// A value of the expected signature read as T; nothing when the peer sent another type.
// T must be what Qt reads that signature as (bool for "b", QVariantMap for "a{sv}").
template <typename T> std::optional<T> typedValue(const QVariant& value, QLatin1StringView signature)
{
    if (signatureOf(value) != signature)
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<T>(value.value<QDBusArgument>());
    if (value.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return value.value<T>();
}

// Whether text is a D-Bus object path ("/", or "/" followed by elements of [A-Za-z0-9_]
// joined by "/").
bool isValidObjectPath(const QString& text);

// "expected ua{sv}, got s" for an error line about a reply of the wrong type.
QString typeMismatch(QLatin1StringView expected, const QString& got);

} // namespace stayvane::dbus
