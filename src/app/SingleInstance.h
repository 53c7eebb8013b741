// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace stayvane {

// Decides whether this process is the one instance of the user's session: it owns the
// application's well-known name on the session bus, or, without a session bus, holds a
// lock file in the runtime directory for the life of the process.
class SingleInstance
{
public:
    static inline const QString applicationId = QStringLiteral("org.stayvane.Stayvane");

    // True when this process became the instance.
    static bool claim();
};

} // namespace stayvane
