// SPDX-License-Identifier: GPL-3.0-or-later

// Stands in for a running Stayvane whose user switched audio routing on: the program's
// own state and Linux platform, routing started, then waiting to be killed.
#include "app/SingleInstance.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/AudioService.h"

#include <QApplication>
#include <cstdio>

using namespace stayvane;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    JsonSettingsStore settings(JsonSettingsStore::defaultFilePath());
    Platform platform = createLinuxPlatform(SingleInstance::applicationId);
    AppState appState(platform, settings);
    appState.audioService().startRouting();
    std::printf("%s\n", appState.audioService().isRouting() ? "routing" : "not routing");
    std::fflush(stdout);
    return application.exec();
}
