// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ControlClient.h"

#include "app/ControlService.h"
#include "app/SingleInstance.h"
#include "core/SleepCheck.h"
#include "platform/text/PrintableText.h"

#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>

namespace stayvane {
namespace {

// Turns a parsed command into a D-Bus request to the running instance, and the outcome into
// messages and an exit status. runControlCommand first checks that the bus name has an owner, then
// either calls a method through callInstance or, for status, reads the Active property. A method's
// result goes through answerOf, while a failed property read goes straight to busyOrNotRunning.
// Both requests share one target and one timeout.
const dbus::Target instance{SingleInstance::applicationId, QString::fromLatin1(ControlService::objectPath),
                            QString::fromLatin1(ControlService::interfaceName)};

// Not a user interface: the instance may take a few bounded platform calls to answer.
constexpr int commandTimeoutMs = 10000;

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitNotRunning = 2;
constexpr int exitBusy = 3;

dbus::CallResult readActive()
{
    // Properties are read through the standard Properties interface, so the instance's own
    // interface name travels as an argument instead of being the target.
    return dbus::call(QDBusConnection::sessionBus(),
                      {instance.service, instance.path, QStringLiteral("org.freedesktop.DBus.Properties")},
                      QStringLiteral("Get"), {instance.interface, QStringLiteral("Active")},
                      commandTimeoutMs);
}

int notRunning()
{
    std::fprintf(stderr,
                 "stayvane: Stayvane is not running (start it first, e.g. from the application menu)\n");
    return exitNotRunning;
}

// A timeout means the instance is there but its event loop did not get to the call.
int busyOrNotRunning(const dbus::CallResult& result)
{
    if (result.status != -ETIMEDOUT)
        return notRunning();
    // This word goes to standard output, where status prints its answer too; the explanation goes
    // to standard error.
    std::fprintf(stdout, "busy\n");
    std::fprintf(stderr, "stayvane: Stayvane is running but did not answer within %d seconds\n",
                 commandTimeoutMs / 1000);
    return exitBusy;
}

int answerOf(const dbus::CallResult& result)
{
    if (result.ok())
        return exitSuccess;
    if (result.status == -ETIMEDOUT || result.status == -ENOENT)
        return busyOrNotRunning(result);
    std::fprintf(stderr, "stayvane: %s\n", qPrintable(result.errorText()));
    return exitFailure;
}

// Exit status as plain --status: 0 while active, 1 while inactive.
int printStatusJson()
{
    const dbus::CallResult result = dbus::call(QDBusConnection::sessionBus(), instance,
                                               QStringLiteral("StatusJson"), {}, commandTimeoutMs);
    if (!result.ok())
        return answerOf(result);
    if (!result.hasSignature("s")) {
        std::fprintf(stderr, "stayvane: the running instance answered with type \"%s\"\n",
                     qPrintable(result.reply.signature()));
        return exitFailure;
    }
    const QByteArray text = result.firstArgument().toString().toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    const auto status = QJsonDocument::fromJson(text).object().value(QStringLiteral("state")).toString();
    return status == QLatin1String("active") ? exitSuccess : exitFailure;
}

// The check waits for the inhibitor lists, so it gets longer than a command.
int printDoctor()
{
    const dbus::CallResult result =
        dbus::call(QDBusConnection::sessionBus(), instance, QStringLiteral("Doctor"), {},
                   commandTimeoutMs + SleepCheck::answerWaitMs);
    if (!result.ok())
        return answerOf(result);
    if (!result.hasSignature("bas")) {
        std::fprintf(stderr, "stayvane: the running instance answered with type \"%s\"\n",
                     qPrintable(result.reply.signature()));
        return exitFailure;
    }
    for (const QString& line : result.reply.arguments().value(1).toStringList())
        std::fprintf(stdout, "%s\n", qPrintable(printableText(line, longestMessage)));
    return result.firstArgument().toBool() ? exitSuccess : exitFailure;
}

} // namespace

dbus::CallResult callInstance(const QString& method, const QVariantList& arguments)
{
    return dbus::call(QDBusConnection::sessionBus(), instance, method, arguments, commandTimeoutMs);
}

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
    case Command::Action::doctor:
        return printDoctor();
    case Command::Action::show:
        result = callInstance(QStringLiteral("ShowPanel"));
        break;
    case Command::Action::status: {
        if (command.json)
            return printStatusJson();
        const dbus::CallResult active = readActive();
        if (!active.ok())
            return busyOrNotRunning(active);
        const bool isActive = qvariant_cast<QDBusVariant>(active.firstArgument()).variant().toBool();
        std::fprintf(stdout, "%s\n", isActive ? "active" : "inactive");
        return isActive ? exitSuccess : exitFailure;
    }
    default:
        return 64;
    }
    return answerOf(result);
}

} // namespace stayvane
