// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/DBusTypes.h"

#include <QDBusMetaType>
#include <QDBusVariant>
#include <QRegularExpression>

namespace stayvane::dbus {

// Tells which D-Bus type a received value or message has, so that readers can compare it with the
// expected one before demarshalling. A QDBusArgument reports its own signature; other values are
// looked up by their C++ type, and one that D-Bus does not know gives an empty string.
QString signatureOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return value.value<QDBusArgument>().currentSignature();
    if (!value.isValid())
        return {};
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return signature ? QString::fromLatin1(signature) : QString();
}

bool hasSignature(const QDBusMessage& message, QLatin1StringView signature)
{
    return message.signature() == signature;
}

QVariant unwrapVariant(const QVariant& value)
{
    // Takes off one layer only; a variant inside the variant stays wrapped.
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

bool isValidObjectPath(const QString& text)
{
    // The optional group lets "/" alone match, while "/a/" and "/a//b" fail because each slash
    // after the first needs an element behind it.
    static const QRegularExpression objectPath(QStringLiteral("^/([A-Za-z0-9_]+(/[A-Za-z0-9_]+)*)?$"));
    return objectPath.match(text).hasMatch();
}

QString typeMismatch(QLatin1StringView expected, const QString& got)
{
    return QStringLiteral("expected %1, got %2")
        .arg(expected, got.isEmpty() ? QStringLiteral("nothing") : got);
}

} // namespace stayvane::dbus
