// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/ControlClient.h"
#include "app/ControlService.h"
#include "app/SingleInstance.h"
#include "app/StayvaneApp.h"
#include "app/UnixSignals.h"
#include "app/WhileCommand.h"
#include "core/AppState.h"
#include "platform/Platform.h"
#include "platform/log/Logger.h"
#include "platform/session/WindowSystem.h"
#include "platform/settings/JsonSettingsStore.h"
#include "views/Symbols.h"
#include "views/TrayIcon.h"

#include <QApplication>
#include <cstdio>
#include <vector>

using namespace stayvane;

namespace {

constexpr int usageError = 64;

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Qt's own arguments with the window system this program draws on. Given as an argument,
// not through QT_QPA_PLATFORM, so that the programs started from here inherit the session's
// environment unchanged.
std::vector<char*> qtArguments(int argc, char* argv[], QByteArray& windowSystem)
{
    std::vector<char*> arguments(argv, argv + argc);
    windowSystem = windowSystemPlatform().toLocal8Bit();
    if (!windowSystem.isEmpty()) {
        static char option[] = "-platform";
        arguments.push_back(option);
        arguments.push_back(windowSystem.data());
    }
    return arguments;
}

int runTrayApplication(int argc, char* argv[])
{
    UnixSignals::blockQuitSignals();
    Logger::installQtMessageHandler();
    QByteArray windowSystem;
    std::vector<char*> arguments = qtArguments(argc, argv, windowSystem);
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    QApplication application(argumentCount, arguments.data());
    if (!windowSystem.isEmpty())
        Logger::shared().debug(
            QStringLiteral("Windows are drawn through %1 (asked for %2)")
                .arg(QGuiApplication::platformName(), QString::fromLocal8Bit(windowSystem)));
    QApplication::setApplicationName(QStringLiteral("Stayvane"));
    QApplication::setApplicationVersion(QStringLiteral(STAYVANE_VERSION));
    QApplication::setDesktopFileName(SingleInstance::applicationId);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(Symbols::trayIcon(true));
    UnixSignals signals;
    QObject::connect(&signals, &UnixSignals::quitRequested, &application, &QApplication::quit);

    if (!SingleInstance::claim()) {
        std::fprintf(stdout, "Stayvane is already running in this session; showing its panel.\n");
        askRunningInstanceToShowPanel();
        return 0;
    }

    JsonSettingsStore settings(JsonSettingsStore::defaultFilePath());
    Platform platform = createLinuxPlatform(SingleInstance::applicationId);
    StayvaneApp app(platform, settings);
    ControlService control(app.appState());
    QObject::connect(&control, &ControlService::showPanelRequested, &app.trayIcon(), &TrayIcon::openPanel);
    control.exportOnSessionBus();
    return application.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    const Command command = Command::parse(argumentsOf(argc, argv));
    if (!command.error.isEmpty()) {
        std::fprintf(stderr, "stayvane: %s\nTry 'stayvane --help' for more information.\n",
                     qPrintable(command.error));
        return usageError;
    }
    switch (command.action) {
    case Command::Action::run:
        return runTrayApplication(argc, argv);
    case Command::Action::help:
        std::fputs(qPrintable(Command::usage()), stdout);
        return 0;
    case Command::Action::version:
        std::fprintf(stdout, "stayvane %s\n", STAYVANE_VERSION);
        return 0;
    case Command::Action::whileCommand: {
        // The command is the tail of the arguments; it runs with its bytes as given.
        std::vector<char*> program(argv + argc - command.program.size(), argv + argc);
        program.push_back(nullptr);
        QCoreApplication application(argc, argv);
        return runWhileCommand(program.data());
    }
    case Command::Action::whilePid: {
        QCoreApplication application(argc, argv);
        return runWhilePid(pid_t(command.pid));
    }
    default: {
        QCoreApplication application(argc, argv);
        return runControlCommand(command);
    }
    }
}
