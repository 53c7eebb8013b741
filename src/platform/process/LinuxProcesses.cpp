// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/LinuxProcesses.h"

#include "platform/files/OwnedFile.h"

#include <QDir>
#include <algorithm>
#include <climits>
#include <unistd.h>

namespace stayvane {
namespace {

// comm is at most 16 bytes; a command line's first word is at most a path.
constexpr qint64 commLimit = 64;
constexpr qint64 cmdlineLimit = 64 * 1024;

QString fileNameOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return QString::fromLocal8Bit(slash < 0 ? path : path.mid(slash + 1));
}

bool isProcessId(const QString& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit(); });
}

// Unlinked executables read as "/usr/bin/name (deleted)" after an upgrade.
QByteArray executablePath(const QString& processDir)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(processDir + QStringLiteral("/exe")).constData(),
                                      target, sizeof target - 1);
    if (length <= 0)
        return {};
    QByteArray path(target, length);
    static const QByteArray deleted = QByteArrayLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

std::optional<RunningProcess> readProcess(const QString& processDir)
{
    // Files of another user's process are refused as not owned: those are not listed.
    const ReadResult comm = readOwnedFile(processDir + QStringLiteral("/comm"), commLimit);
    if (!comm.content)
        return std::nullopt;
    // Kernel threads (root's, when running as root) and exited processes not yet reaped
    // have no command line: they are no programs to look for.
    const ReadResult cmdline = readOwnedFile(processDir + QStringLiteral("/cmdline"), cmdlineLimit);
    if (!cmdline.content || cmdline.content->isEmpty())
        return std::nullopt;
    RunningProcess process;
    process.comm = QString::fromLocal8Bit(comm.content->trimmed());
    process.executable = fileNameOf(executablePath(processDir));
    process.argv0 = fileNameOf(cmdline.content->left(cmdline.content->indexOf('\0')));
    return process;
}

} // namespace

LinuxProcesses::LinuxProcesses(QString procRoot) : m_procRoot(std::move(procRoot))
{
    m_pool.setMaxThreadCount(1);
}

LinuxProcesses::~LinuxProcesses()
{
    m_pool.clear();
    m_pool.waitForDone();
}

QList<RunningProcess> LinuxProcesses::readProcesses(const QString& procRoot)
{
    QList<RunningProcess> processes;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (!isProcessId(entry))
            continue;
        if (std::optional<RunningProcess> process = readProcess(procRoot + QLatin1Char('/') + entry))
            processes.append(std::move(*process));
    }
    return processes;
}

void LinuxProcesses::listProcesses(ProcessListHandler handler)
{
    // The destructor waits for this task, so the object outlives it; the answer is queued to
    // the object and dropped if it has gone before the answer is delivered.
    m_pool.start([this, handler = std::move(handler)]() mutable {
        QList<RunningProcess> processes = readProcesses(m_procRoot);
        QMetaObject::invokeMethod(
            this, [handler = std::move(handler), processes = std::move(processes)] { handler(processes); },
            Qt::QueuedConnection);
    });
}

} // namespace stayvane
