#include "app/AppState.h"
#include "app/SingleInstance.h"
#include "app/UnixSignals.h"
#include "platform/Platform.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QApplication>
#include <cstdio>

using namespace stayvane;

int main(int argc, char* argv[])
{
    UnixSignals::blockQuitSignals();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Stayvane"));
    QApplication::setApplicationVersion(QStringLiteral(STAYVANE_VERSION));
    QApplication::setDesktopFileName(SingleInstance::applicationId);
    QApplication::setQuitOnLastWindowClosed(false);
    UnixSignals signals;
    QObject::connect(&signals, &UnixSignals::quitRequested, &application, &QApplication::quit);

    if (!SingleInstance::claim()) {
        std::fprintf(stdout, "Stayvane is already running in this session.\n");
        return 0;
    }

    JsonSettingsStore settings(JsonSettingsStore::defaultFilePath());
    Platform platform = createLinuxPlatform();
    AppState appState(platform, settings);
    return application.exec();
}
