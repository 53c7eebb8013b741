// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/ProcessTable.h"

#include "platform/process/InterpretedScript.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

// A whole small file of the folder, at most limit bytes; nothing where it cannot be read.
std::optional<QByteArray> readEntry(int folder, const char* name, qsizetype limit)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    QByteArray content(std::min<qsizetype>(limit, 4096), Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, content.data() + size, content.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += got;
        // /proc hands out what it has in one read unless the buffer fills.
        if (size < content.size() || size == limit)
            break;
        content.resize(std::min(limit, content.size() * 2));
    }
    ::close(fd);
    content.truncate(size);
    return content;
}

// Unlinked executables read as "/usr/bin/name (deleted)" after an upgrade.
QByteArray executablePath(int folder)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(folder, "exe", target, sizeof target - 1);
    if (length <= 0)
        return {};
    QByteArray path(target, length);
    static const QByteArray deleted = QByteArrayLiteral(" (deleted)");
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return path;
}

// The process's files are read through its folder, opened once: one lookup of the folder
// instead of one per file, and the owner checked once.
std::optional<RunningProcess> readProcess(const QByteArray& processDir)
{
    const int folder = ::open(processDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folder < 0)
        return std::nullopt;
    static const uid_t user = ::geteuid();
    struct stat status
    {};
    std::optional<QByteArray> comm;
    std::optional<QByteArray> cmdline;
    // Another user's process is not listed. Kernel threads (root's, when running as root)
    // and exited processes not yet reaped have no command line: they are no programs to
    // look for.
    if (::fstat(folder, &status) == 0 && status.st_uid == user) {
        cmdline = readEntry(folder, "cmdline", cmdlineLimit);
        if (cmdline && !cmdline->isEmpty())
            comm = readEntry(folder, "comm", commLimit);
    }
    if (!comm) {
        ::close(folder);
        return std::nullopt;
    }
    RunningProcess process;
    process.comm = QString::fromLocal8Bit(comm->trimmed());
    process.executable = fileNameOf(executablePath(folder));
    ::close(folder);
    QList<QByteArray> words = cmdline->split('\0');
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

ProcessTable::ProcessTable(QString procRoot)
    : m_procRoot(std::move(procRoot)), m_encodedRoot(QFile::encodeName(m_procRoot))
{}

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
        std::optional<RunningProcess> process = readProcess(m_encodedRoot + '/' + QByteArray::number(id));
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
