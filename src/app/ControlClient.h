// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/CommandLine.h"
#include "platform/dbus/DBusCall.h"

namespace stayvane {

// Carries out a control command against the running instance and returns the process
// exit status: 1 when it failed, 2 when no instance runs, 3 when the instance did not
// answer in time.
int runControlCommand(const Command& command);

// A method call of the running instance's control interface, bounded by 10 seconds.
dbus::CallResult callInstance(const QString& method, const QVariantList& arguments = {});

// Asks the running instance to show its panel; false when none answers.
bool askRunningInstanceToShowPanel();

} // namespace stayvane
