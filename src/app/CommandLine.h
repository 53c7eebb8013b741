// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ActivationTimer.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace stayvane {

// What the user asked for on the command line.
struct Command
{
    enum class Action
    {
        run,
        activate,
        deactivate,
        toggle,
        status,
        doctor,
        show,
        help,
        version,
        whileCommand,
        whilePid
    };

    Action action = Action::run;
    std::optional<std::chrono::seconds> duration; // only with activate
    QStringList program;                          // whileCommand: the command and its arguments
    qint64 pid = 0;                               // whilePid
    bool json = false;                            // only with status
    QString error;                                // non-empty: refuse with usage

    static Command parse(const QStringList& arguments);
    static QString usage();
};

// The longest activation the command line and the control interface accept.
inline constexpr std::chrono::seconds longestActivation = ActivationTimer::longest;

// "45s", "90m", "2h" or combinations such as "1h30m"; a bare number means minutes.
// Anything else, zero, or more than a week gives nothing.
std::optional<std::chrono::seconds> parseDuration(const QString& text);

} // namespace stayvane
