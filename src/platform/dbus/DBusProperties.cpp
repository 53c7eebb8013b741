// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/DBusProperties.h"

#include "platform/dbus/DBusTypes.h"
#include "platform/log/Logger.h"

#include <cerrno>

namespace stayvane::dbus {

// Reads a peer's properties, from a change signal or from a GetAll reply, and checks the D-Bus
// signature before a value is demarshalled. On both paths typedValue() does the reading, so a
// mismatch gives no value instead of a wrongly typed read. getAllProperties() sends through
// callAsync(), and `done` later gets either the map or a failing status.
std::optional<PropertiesChange> readPropertiesChanged(const QDBusMessage& message)
{
    if (!hasSignature(message, QLatin1StringView("sa{sv}as")))
        return std::nullopt;
    const QVariantList arguments = message.arguments();
    const std::optional<QVariantMap> changed =
        typedValue<QVariantMap>(arguments.value(1), QLatin1StringView("a{sv}"));
    const std::optional<QStringList> invalidated =
        typedValue<QStringList>(arguments.value(2), QLatin1StringView("as"));
    if (!changed || !invalidated)
        return std::nullopt;
    return PropertiesChange{arguments.value(0).toString(), *changed, *invalidated};
}

void getProperty(const QDBusConnection& bus, const Target& object, const QString& name, PropertyDone done)
{
    callAsync(bus, {object.service, object.path, propertiesInterface}, QStringLiteral("Get"),
              {object.interface, name}, [done = std::move(done)](const CallResult& result) {
                  done(result, result.ok() && result.hasSignature("v") ? unwrapVariant(result.firstArgument())
                                                                       : QVariant());
              });
}

void getAllProperties(const QDBusConnection& bus, const Target& object, PropertiesDone done)
{
    // The call goes to the Properties interface of the same object; the interface whose properties
    // are wanted becomes the argument.
    callAsync(bus, {object.service, object.path, propertiesInterface}, QStringLiteral("GetAll"),
              {object.interface}, [object, done = std::move(done)](const CallResult& result) {
                  if (!result.ok()) {
                      done(result.status, std::nullopt);
                      return;
                  }
                  // The whole reply's signature is compared first, so one with a further argument
                  // is refused even if its first is a fitting map.
                  const std::optional<QVariantMap> properties =
                      result.hasSignature("a{sv}")
                          ? typedValue<QVariantMap>(result.firstArgument(), QLatin1StringView("a{sv}"))
                          : std::nullopt;
                  if (!properties) {
                      Logger::shared().debug(
                          QStringLiteral("%1 answered GetAll of %2: %3")
                              .arg(object.service, object.interface,
                                   typeMismatch(QLatin1StringView("a{sv}"), result.reply.signature())));
                      // The call itself succeeded with status 0, so the failure needs a code of
                      // its own.
                      done(-EIO, std::nullopt);
                      return;
                  }
                  done(0, properties);
              });
}

} // namespace stayvane::dbus
