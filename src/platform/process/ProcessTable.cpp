// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/ProcessTable.h"

#include "platform/files/OwnedFile.h"
#include "platform/process/InterpretedScript.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <unistd.h>
#include <vector>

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

// A process folder's name; -1 for the other entries of /proc.
int processIdOf(const char* name)
{
    long id = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9' || id > INT_MAX / 10)
            return -1;
        id = id * 10 + (*c - '0');
    }
    return *name ? int(id) : -1;
}

} // namespace

std::vector<int> listProcessIds(const QString& procRoot)
{
    std::vector<int> ids;
    DIR* dir = ::opendir(QFile::encodeName(procRoot).constData());
    if (!dir)
        return ids;
    while (const dirent* entry = ::readdir(dir)) {
        if (const int id = processIdOf(entry->d_name); id >= 0)
            ids.push_back(id);
    }
    ::closedir(dir);
    return ids;
}

namespace {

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
    QList<QByteArray> words = cmdline.content->split('\0');
    if (words.size() > 1 && words.constLast().isEmpty())
        words.removeLast();
    process.argv0 = fileNameOf(words.constFirst());
    const QList<QByteArray> arguments = words.mid(1);
    process.script = interpretedScript(process.executable, arguments);
    if (process.script.isEmpty())
        process.script = interpretedScript(process.argv0, arguments);
    return process;
}

} // namespace

ProcessTable::ProcessTable(QString procRoot) : m_procRoot(std::move(procRoot)) {}

std::vector<int> ProcessTable::listIds() const
{
    return listProcessIds(m_procRoot);
}

bool ProcessTable::isCurrent(const std::vector<int>& ids) const
{
    return qsizetype(ids.size()) == m_entries.size() && std::all_of(ids.begin(), ids.end(), [this](int id) {
               const auto entry = m_entries.constFind(id);
               return entry != m_entries.cend() && entry->settled;
           });
}

bool ProcessTable::update()
{
    return update(listIds());
}

bool ProcessTable::update(const std::vector<int>& ids)
{
    ++m_listing;
    bool changed = false;
    for (const int id : ids) {
        auto entry = m_entries.find(id);
        if (entry != m_entries.end() && entry->settled) {
            entry->listing = m_listing;
            continue;
        }
        std::optional<RunningProcess> process =
            readProcess(m_procRoot + QLatin1Char('/') + QString::number(id));
        if (entry == m_entries.end()) {
            m_entries.insert(id, {std::move(process), false, m_listing});
            changed = true;
            continue;
        }
        changed = changed || process != entry->process;
        *entry = {std::move(process), true, m_listing};
    }
    m_unsettled = 0;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->listing == m_listing) {
            m_unsettled += entry->settled ? 0 : 1;
            ++entry;
            continue;
        }
        entry = m_entries.erase(entry);
        changed = true;
    }
    if (changed) {
        m_processes.clear();
        for (const int id : ids) {
            if (const auto entry = m_entries.constFind(id); entry != m_entries.cend() && entry->process)
                m_processes.append(*entry->process);
        }
    }
    return changed;
}

} // namespace stayvane
