// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlClient.h"

#include "app/ControlService.h"
#include "app/SingleInstance.h"
#include "platform/dbus/DBusCall.h"

#include <QDBusVariant>
#include <cstdio>

namespace stayvane {
namespace {

const dbus::Target instance{SingleInstance::applicationId, QString::fromLatin1(ControlService::objectPath),
                            QString::fromLatin1(ControlService::interfaceName)};

// Not a user interface: the instance may take a few bounded platform calls to answer.
constexpr int commandTimeoutMs = 10000;

dbus::CallResult callInstance(const QString& method, const QVariantList& arguments = {})
{
    return dbus::call(QDBusConnection::sessionBus(), instance, method, arguments, commandTimeoutMs);
}

std::optional<bool> readActive()
{
    const auto result =
        dbus::call(QDBusConnection::sessionBus(),
                   {instance.service, instance.path, QStringLiteral("org.freedesktop.DBus.Properties")},
                   QStringLiteral("Get"), {instance.interface, QStringLiteral("Active")});
    if (!result.ok())
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(result.firstArgument()).variant().toBool();
}

int notRunning()
{
    std::fprintf(stderr,
                 "stayvane: Stayvane is not running (start it first, e.g. from the application menu)\n");
    return 2;
}

} // namespace

bool askRunningInstanceToShowPanel()
{
    return callInstance(QStringLiteral("ShowPanel")).ok();
}

int runControlCommand(const Command& command)
{
    if (!dbus::nameHasOwner(QDBusConnection::sessionBus(), SingleInstance::applicationId))
        return notRunning();

    dbus::CallResult result;
    switch (command.action) {
    case Command::Action::activate:
        result = command.duration
                     ? callInstance(QStringLiteral("ActivateFor"), {uint(command.duration->count())})
                     : callInstance(QStringLiteral("Activate"));
        break;
    case Command::Action::deactivate:
        result = callInstance(QStringLiteral("Deactivate"));
        break;
    case Command::Action::toggle:
        result = callInstance(QStringLiteral("Toggle"));
        break;
    case Command::Action::show:
        result = callInstance(QStringLiteral("ShowPanel"));
        break;
    case Command::Action::status: {
        const auto active = readActive();
        if (!active)
            return notRunning();
        std::fprintf(stdout, "%s\n", *active ? "active" : "inactive");
        return *active ? 0 : 1;
    }
    default:
        return 64;
    }
    if (!result.ok()) {
        std::fprintf(stderr, "stayvane: the running instance did not answer (status %d)\n", result.status);
        return 2;
    }
    return 0;
}

} // namespace stayvane
