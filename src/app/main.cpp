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
#include "platform/dbus/BusConnectionWatch.h"
#include "platform/log/Logger.h"
#include "platform/session/WindowSystem.h"
#include "platform/settings/JsonSettingsStore.h"
#include "views/TrayIcon.h"

#include <QApplication>
#include <QDateTime>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace stayvane;

namespace {

constexpr int usageError = 64;
// What the event loop returns to have the program start anew in its own place (same
// process ID): the way to connect to a bus again. A loss soon after such a start is not
// followed by another one.
constexpr int restartRequested = 75;
constexpr const char* restartedAtVariable = "STAYVANE_RESTARTED_AT";
constexpr qint64 restartGuardSeconds = 60;

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Peers can make the program take descriptors (holds, locks, descriptors sent along with a
// message); its own bounds keep it far below the hard limit, which poll() lets it use whole.
void raiseDescriptorLimit()
{
    struct rlimit limit
    {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void restartAfterBusLoss(const QString& bus)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now - qEnvironmentVariable(restartedAtVariable).toLongLong() < restartGuardSeconds) {
        Logger::shared().error(
            QStringLiteral(
                "Lost the connection to the %1 bus; not starting again this soon after the last time")
                .arg(bus));
        return;
    }
    Logger::shared().error(
        QStringLiteral("Lost the connection to the %1 bus; starting again to connect anew").arg(bus));
    qputenv(restartedAtVariable, QByteArray::number(now));
    QApplication::exit(restartRequested);
}

// What the program had is taken up as at any start (the state resumed, the holds' clients
// holding logind's lock themselves meanwhile).
int startAgain(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "stayvane: cannot start again: %s\n", std::strerror(errno));
    return 1;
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
    raiseDescriptorLimit();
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
    BusConnectionWatch buses;
    QObject::connect(&buses, &BusConnectionWatch::lost, &application, restartAfterBusLoss);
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
    case Command::Action::run: {
        const std::vector<std::string> arguments(argv, argv + argc);
        const int status = runTrayApplication(argc, argv);
        return status == restartRequested ? startAgain(arguments) : status;
    }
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
