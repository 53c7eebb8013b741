// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FakePlatform.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QTemporaryDir>
#include <memory>

namespace stayvane::test {

// The fake platform and a settings file (in a folder of its own unless the test names one);
// start() makes the AppState on them once the test has set the fakes and the settings up.
// Members are destroyed in reverse order, so the AppState goes first.
struct FakeApp
{
    FakeApp() = default;
    // On a settings file the test writes first or starts the program on again.
    explicit FakeApp(const QString& settingsPath) : store(settingsPath) {}

    AppState& start()
    {
        state = std::make_unique<AppState>(fake.platform, store);
        return *state;
    }

    QTemporaryDir dir;
    FakePlatform fake;
    JsonSettingsStore store{dir.filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<AppState> state;
};

} // namespace stayvane::test
