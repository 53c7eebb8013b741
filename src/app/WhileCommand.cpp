// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WhileCommand.h"

#include "app/ControlClient.h"
#include "app/SingleInstance.h"
#include "platform/logind/LogindInhibitor.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessWatcher.h"

#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace stayvane {
namespace {

constexpr int exitCannotRun = 127;
constexpr int exitCannotWatch = 64;

// Keeps the machine awake while this client waits: through the running instance, which
// shows it in the panel and ends the hold itself when the process or this client ends, or,
// where none answers or it goes away meanwhile, with logind's sleep inhibitor held here until
// this client exits.
class WaitHold
{
public:
    // Asks the instance to hold while pid runs; its refusal in words, if it refused.
    std::optional<QString> take(pid_t pid, const QString& name)
    {
        // Watched before asking, so that an instance that quits right after answering is seen.
        QObject::connect(&m_instanceWatcher, &QDBusServiceWatcher::serviceUnregistered, [this, name] {
            if (!std::exchange(m_heldByInstance, false))
                return;
            std::fprintf(stderr, "stayvane: Stayvane has quit; holding the sleep inhibitor myself\n");
            holdInhibitor(name);
        });
        if (!dbus::nameHasOwner(QDBusConnection::sessionBus(), SingleInstance::applicationId)) {
            std::fprintf(stderr, "stayvane: Stayvane is not running; holding the sleep inhibitor myself\n");
            holdInhibitor(name);
            return std::nullopt;
        }
        const dbus::CallResult result = callInstance(QStringLiteral("HoldForProcess"), {uint(pid), name});
        if (result.ok()) {
            m_heldByInstance = true;
            return std::nullopt;
        }
        if (result.status != -ENOENT && result.status != -ETIMEDOUT)
            return result.errorText();
        std::fprintf(stderr, "stayvane: Stayvane did not answer (%s); holding the sleep inhibitor myself\n",
                     qPrintable(result.errorText()));
        holdInhibitor(name);
        return std::nullopt;
    }

    void holdInhibitor(const QString& name)
    {
        m_inhibitor.acquire(QDBusConnection::systemBus(), QStringLiteral("idle"), QStringLiteral("Stayvane"),
                            QStringLiteral("%1 is running").arg(name), QStringLiteral("block"),
                            [](int status, const QString& detail) {
                                if (status != 0)
                                    std::fprintf(stderr, "stayvane: could not hold the sleep inhibitor: %s\n",
                                                 qPrintable(detail));
                            });
    }

private:
    QDBusServiceWatcher m_instanceWatcher{SingleInstance::applicationId, QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForUnregistration};
    bool m_heldByInstance = false;
    LogindInhibitor m_inhibitor;
};

void waitUntilEnded(const ProcessWatcher& process)
{
    QEventLoop loop;
    QObject::connect(&process, &ProcessWatcher::ended, &loop, &QEventLoop::quit);
    if (!process.hasEnded())
        loop.exec();
}

// The signals that end a process by default and that a parent or a user sends to this
// client alone (the terminal's Ctrl+C and Ctrl+\ go to the whole group: see below).
constexpr int passedOnSignals[] = {SIGTERM, SIGHUP,    SIGUSR1, SIGUSR2, SIGALRM,
                                   SIGPROF, SIGVTALRM, SIGIO,   SIGPWR};

std::atomic<pid_t> runningChild{0};
std::atomic<int> requestedSignal{0};

// A signal that would end this client is passed on to the command, as it would reach a
// command that the client had replaced; the client then reports how the command ended. One
// that comes while the command starts is passed on once it runs.
void passSignalOn(int signal)
{
    requestedSignal = signal;
    if (const pid_t child = runningChild.load(); child > 0)
        ::kill(child, signal);
}

void setSignalAction(int signal, void (*handler)(int))
{
    struct sigaction action
    {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

bool isIgnored(int signal)
{
    struct sigaction current
    {};
    return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

int reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return shellExitStatus(status);
}

} // namespace

int runWhileCommand(char* const argv[])
{
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    WaitHold hold;
    // This client is the held process: it lives exactly as long as the command, and a
    // killed client ends the hold with it.
    if (const auto refusal = hold.take(::getpid(), name)) {
        std::fprintf(stderr,
                     "stayvane: Stayvane refused to keep awake (%s); holding the sleep inhibitor myself\n",
                     qPrintable(*refusal));
        hold.holdInhibitor(name);
    }

    // The terminal sends Ctrl+C and Ctrl+\ to the whole process group; the command decides
    // what they do, and this client reports how it ended. A signal this client was started
    // ignoring (nohup) stays ignored here.
    setSignalAction(SIGINT, SIG_IGN);
    setSignalAction(SIGQUIT, SIG_IGN);
    for (const int signal : passedOnSignals)
        if (!isIgnored(signal))
            setSignalAction(signal, passSignalOn);
    // A reader that went away makes a write fail, not end the client that holds the hold.
    setSignalAction(SIGPIPE, SIG_IGN);
    // A parent that ignores SIGCHLD would have the command reaped unseen, and its status lost.
    setSignalAction(SIGCHLD, SIG_DFL);
    const SpawnedChild child = spawnChild(argv);
    if (child.error != 0) {
        std::fprintf(stderr, "stayvane: cannot run '%s': %s\n", argv[0], std::strerror(child.error));
        return exitCannotRun;
    }
    runningChild = child.pid;
    if (const int signal = requestedSignal.load())
        ::kill(child.pid, signal);

    if (const auto watched = ProcessWatcher::open(child.pid); watched.watcher)
        waitUntilEnded(*watched.watcher);
    const int status = reap(child.pid);
    runningChild = 0;
    return status;
}

int runWhilePid(pid_t pid)
{
    const auto [process, status] = ProcessWatcher::open(pid);
    if (!process) {
        if (status == -ESRCH)
            std::fprintf(stderr, "stayvane: no process with PID %d\n", int(pid));
        else
            std::fprintf(stderr, "stayvane: cannot watch PID %d: %s\n", int(pid), std::strerror(-status));
        return exitCannotWatch;
    }
    if (const auto owner = process->owner(); owner && *owner != ::geteuid()) {
        std::fprintf(stderr, "stayvane: PID %d belongs to another user\n", int(pid));
        return exitCannotWatch;
    }
    WaitHold hold;
    if (const auto refusal = hold.take(pid, process->name())) {
        if (process->hasEnded())
            return 0;
        std::fprintf(stderr, "stayvane: %s\n", qPrintable(*refusal));
        return exitCannotWatch;
    }
    waitUntilEnded(*process);
    return 0;
}

} // namespace stayvane
