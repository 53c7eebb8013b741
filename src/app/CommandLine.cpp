// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QRegularExpression>
#include <limits>
#include <sys/types.h>

namespace stayvane {
namespace {

std::optional<Command::Action> actionOf(const QString& option)
{
    static const QList<QPair<QString, Command::Action>> actions{
        {QStringLiteral("--activate"), Command::Action::activate},
        {QStringLiteral("--deactivate"), Command::Action::deactivate},
        {QStringLiteral("--toggle"), Command::Action::toggle},
        {QStringLiteral("--status"), Command::Action::status},
        {QStringLiteral("--doctor"), Command::Action::doctor},
        {QStringLiteral("--show"), Command::Action::show},
        {QStringLiteral("--help"), Command::Action::help},
        {QStringLiteral("-h"), Command::Action::help},
        {QStringLiteral("--version"), Command::Action::version},
    };
    for (const auto& [name, action] : actions)
        if (name == option)
            return action;
    return std::nullopt;
}

// Every failed parse returns through here with a fresh Command, so nothing gathered before the
// mistake reaches the caller alongside the error.
Command refuse(const QString& error)
{
    Command command;
    command.error = error;
    return command;
}

const QString onlyOneAction = QStringLiteral(
    "only one of --activate, --deactivate, --toggle, --status, --doctor, --show, --while, --while-pid may be "
    "given");

// Accepts plain digits only, so a sign, a space or a suffix is refused.
std::optional<qint64> parsePid(const QString& text)
{
    // Ten digits hold the largest 32-bit value, 2147483647, and can't overflow the 64-bit
    // conversion below.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 pid = text.toLongLong();
    // Zero and negative numbers address process groups in calls such as kill(), so only positive
    // IDs that fit pid_t pass.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return pid;
}

} // namespace

// A bare number counts as minutes, so "90" and "1h30m" both give 5400 seconds. Case and outer
// spaces don't matter, but units must run from hours to seconds: "30m1h" and "1h 30m" are refused.
std::optional<std::chrono::seconds> parseDuration(const QString& text)
{
    static const QRegularExpression bareMinutes(QStringLiteral("^\\d{1,6}$"));
    // Each unit is optional, and the digit limits keep the sums below far from overflowing.
    static const QRegularExpression parts(
        QStringLiteral("^(?:(\\d{1,6})h)?(?:(\\d{1,6})m)?(?:(\\d{1,7})s)?$"));
    const QString trimmed = text.trimmed().toLower();
    std::chrono::seconds total{0};
    if (bareMinutes.match(trimmed).hasMatch()) {
        total = std::chrono::minutes(trimmed.toLongLong());
    } else {
        const auto match = parts.match(trimmed);
        // With all three units optional the pattern also matches an empty text, which has to be
        // ruled out separately.
        if (trimmed.isEmpty() || !match.hasMatch())
            return std::nullopt;
        // A unit that was left out is captured as an empty string, which converts to 0.
        total = std::chrono::hours(match.captured(1).toLongLong()) +
                std::chrono::minutes(match.captured(2).toLongLong()) +
                std::chrono::seconds(match.captured(3).toLongLong());
    }
    if (total <= std::chrono::seconds::zero() || total > longestActivation)
        return std::nullopt;
    return total;
}

Command Command::parse(const QStringList& arguments)
{
    Command command;
    bool actionGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        QString value;
        if (argument.startsWith(QLatin1String("--for="))) {
            value = argument.mid(6);
            argument = QStringLiteral("--for");
        } else if (argument == QLatin1String("--for")) {
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("option '--for' requires a duration"));
            value = arguments[++i];
        }
        if (argument == QLatin1String("--while")) {
            // Everything after it is the command, options included.
            if (actionGiven)
                return refuse(onlyOneAction);
            command.action = Action::whileCommand;
            command.program = arguments.mid(i + 1);
            if (command.program.value(0) == QLatin1String("--"))
                command.program.removeFirst();
            if (command.program.isEmpty())
                return refuse(QStringLiteral("option '--while' requires a command"));
            break;
        }
        if (argument == QLatin1String("--while-pid") || argument.startsWith(QLatin1String("--while-pid="))) {
            if (actionGiven)
                return refuse(onlyOneAction);
            actionGiven = true;
            if (argument == QLatin1String("--while-pid")) {
                if (i + 1 >= arguments.size())
                    return refuse(QStringLiteral("option '--while-pid' requires a process ID"));
                value = arguments[++i];
            } else {
                value = argument.mid(12);
            }
            const auto pid = parsePid(value);
            if (!pid)
                return refuse(QStringLiteral("invalid process ID '%1'").arg(value));
            command.action = Action::whilePid;
            command.pid = *pid;
            continue;
        }
        if (argument == QLatin1String("--for")) {
            if (command.duration)
                return refuse(QStringLiteral("option '--for' given twice"));
            command.duration = parseDuration(value);
            if (!command.duration)
                return refuse(
                    QStringLiteral("invalid duration '%1' (use e.g. 45s, 90m, 2h, 1h30m; at most a week)")
                        .arg(value));
            continue;
        }
        if (argument == QLatin1String("--json")) {
            command.json = true;
            continue;
        }
        const auto action = actionOf(argument);
        if (!action)
            return refuse(argument.startsWith(QLatin1Char('-'))
                              ? QStringLiteral("unrecognized option '%1'").arg(argument)
                              : QStringLiteral("unexpected argument '%1'").arg(argument));
        if (actionGiven)
            return refuse(onlyOneAction);
        actionGiven = true;
        command.action = *action;
    }
    if (command.duration && command.action != Action::activate)
        return refuse(QStringLiteral("option '--for' only goes with '--activate'"));
    if (command.json && command.action != Action::status)
        return refuse(QStringLiteral("option '--json' only goes with '--status'"));
    return command;
}

QString Command::usage()
{
    return QStringLiteral(
        "Usage: stayvane [OPTION]\n"
        "  or:  stayvane --while [--] COMMAND [ARGUMENT]...\n"
        "  or:  stayvane --while-pid PID\n"
        "Keep the desktop awake. Without an option, start Stayvane in the system tray\n"
        "(or show its panel if it is already running).\n"
        "\n"
        "Control the running instance:\n"
        "      --activate [--for DURATION]  keep awake; with --for, only for DURATION\n"
        "                                   (e.g. 45s, 90m, 2h, 1h30m)\n"
        "      --deactivate                 allow sleep again\n"
        "      --toggle                     switch between the two\n"
        "      --status                     print 'active' (exit 0) or 'inactive' (exit 1);\n"
        "                                   'busy' (exit 3) when Stayvane does not answer in time\n"
        "      --status --json              the same as a JSON object: the state, its reasons,\n"
        "                                   when a timed activation ends, each inhibitor's answer\n"
        "      --doctor                     say why the machine might still sleep or lock;\n"
        "                                   exit 0 when keep-awake holds everywhere, else 1\n"
        "      --show                       open the panel\n"
        "\n"
        "Keep awake while something runs (shown in the panel; without a running Stayvane,\n"
        "the command holds logind's sleep inhibitor itself):\n"
        "      --while [--] COMMAND [ARG]...\n"
        "                                   run COMMAND and keep awake until it exits; exit\n"
        "                                   with its status (128+N when killed by signal N,\n"
        "                                   127 when it cannot be run)\n"
        "      --while-pid PID              keep awake until process PID (one of yours)\n"
        "                                   ends, then exit 0\n"
        "\n"
        "  -h, --help                       display this help and exit\n"
        "      --version                    output version information and exit\n"
        "\n"
        "Exit status: 0 on success, 1 when the command failed (or 'inactive' with --status),\n"
        "2 when Stayvane is not running, 3 when it is busy and did not answer within 10\n"
        "seconds, 64 for a usage error or a PID that cannot be watched.\n");
}

} // namespace stayvane
