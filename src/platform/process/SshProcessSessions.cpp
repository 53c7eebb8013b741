// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/SshProcessSessions.h"

#include "platform/files/OwnedFile.h"
#include "platform/process/ProcessTable.h"
#include "platform/text/PrintableText.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace stayvane {
namespace {

constexpr qint64 nameLimit = 64;
constexpr qint64 statusLimit = 8 * 1024;
constexpr qint64 childrenLimit = 64 * 1024;
constexpr qint64 titleLimit = 4 * 1024;
constexpr qint64 environLimit = 256 * 1024;

struct ProcessStatus
{
    QByteArray name;
    int parent = 0;
    uid_t user = 0;
};

// Readable by everyone even for a process that may not be traced (sshd's session process
// after it took on the user's identity).
QByteArray readProcFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(limit);
}

std::optional<ProcessStatus> readStatus(const QString& processDir)
{
    const QByteArray text = readProcFile(processDir + QStringLiteral("/status"), statusLimit);
    ProcessStatus status;
    int found = 0;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        bool ok = false;
        if (key == "Name") {
            status.name = value;
            ++found;
        } else if (key == "PPid") {
            status.parent = value.toInt(&ok);
            found += ok;
        } else if (key == "Uid") {
            // Real, effective, saved, file system: the real one is whose the process is.
            status.user = uid_t(value.split('\t').value(0).toUInt(&ok));
            found += ok;
        }
    }
    return found == 3 ? std::optional(status) : std::nullopt;
}

// "sshd: alice@pts/0" (OpenSSH's title of a session's process), "sshd-session: alice@notty"
// from 9.8 on; never the listener's or the "[priv]" monitor's title.
bool isSessionTitle(const QByteArray& cmdline, const QByteArray& name, const QByteArray& userName)
{
    return cmdline.startsWith(name + ": " + userName + '@');
}

// The peer's address in "SSH_CONNECTION=10.0.0.5 51234 10.0.0.1 22"; empty without one.
QString sshPeer(const QByteArray& environ)
{
    static const QByteArray variable = QByteArrayLiteral("SSH_CONNECTION=");
    for (const QByteArray& entry : environ.split('\0')) {
        if (entry.startsWith(variable))
            return printableText(QString::fromLocal8Bit(entry.mid(variable.size()).split(' ').value(0)),
                                 longestName);
    }
    return {};
}

QByteArray userNameOf(uid_t user)
{
    const passwd* entry = ::getpwuid(user);
    return entry && entry->pw_name ? QByteArray(entry->pw_name) : QByteArray::number(user);
}

} // namespace

SshProcessSessions::SshProcessSessions(std::chrono::milliseconds interval, QString procRoot, uid_t user,
                                       QObject* parent)
    : PolledRemoteSessions(interval, parent), m_procRoot(std::move(procRoot)), m_user(user),
      m_userName(userNameOf(user)), m_table(m_procRoot, m_user, m_userName)
{}

SshProcessSessions::~SshProcessSessions()
{
    stop();
}

void SshProcessSessions::forget()
{
    m_table.clear();
    m_readAt.reset();
}

std::optional<std::vector<RemoteSession>> SshProcessSessions::look()
{
    // Read before the listing: whatever starts or ends while it is made counts next time.
    const std::optional<TaskCounts> counts = readTaskCounts(m_procRoot);
    if (counts && counts == m_readAt)
        return std::nullopt;
    m_readAt = counts;
    std::vector<RemoteSession> sessions = m_table.update();
    // Processes read once only are read again at the next look, whatever loadavg says.
    if (!m_table.isSettled())
        m_readAt.reset();
    return sessions;
}

std::vector<RemoteSession> SshProcessSessions::readSessions(const QString& procRoot, uid_t user,
                                                            const QByteArray& userName)
{
    return SshSessionTable(procRoot, user, userName).update();
}

SshSessionTable::SshSessionTable(QString procRoot, uid_t user, QByteArray userName)
    : m_procRoot(std::move(procRoot)), m_user(user), m_userName(std::move(userName))
{}

std::vector<RemoteSession> SshSessionTable::update()
{
    ++m_listing;
    std::vector<int> ids = listProcessIds(m_procRoot);
    for (const int id : ids) {
        const auto known = m_entries.find(id);
        if (known != m_entries.end() && known->settled) {
            known->listing = m_listing;
            continue;
        }
        Entry entry;
        entry.settled = known != m_entries.end();
        entry.listing = m_listing;
        // Most processes are read no further than their name.
        const QString dir = m_procRoot + QLatin1Char('/') + QString::number(id);
        const QByteArray name = readProcFile(dir + QStringLiteral("/comm"), nameLimit).trimmed();
        if (name == "sshd" || name == "sshd-session") {
            const std::optional<ProcessStatus> status = readStatus(dir);
            entry.isSession =
                status && status->user == m_user &&
                isSessionTitle(readProcFile(dir + QStringLiteral("/cmdline"), titleLimit), name, m_userName);
            entry.parent = status ? status->parent : 0;
        }
        m_entries.insert(id, entry);
    }
    m_unsettled = 0;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->listing != m_listing) {
            entry = m_entries.erase(entry);
            continue;
        }
        m_unsettled += entry->settled ? 0 : 1;
        ++entry;
    }

    // In the order of their IDs, whatever order the folder lists them in.
    std::sort(ids.begin(), ids.end());
    std::vector<RemoteSession> sessions;
    for (const int id : ids) {
        Entry& entry = m_entries[id];
        // A child just forked by a session still bears its title.
        if (!entry.isSession || m_entries.value(entry.parent).isSession)
            continue;
        if (entry.peer.isEmpty())
            entry.peer = peerOf(id);
        sessions.push_back({RemoteSession::Kind::ssh, entry.peer, QStringLiteral("sshd %1").arg(id)});
    }
    return sessions;
}

QString SshSessionTable::peerOf(int session) const
{
    const QString task = QStringLiteral("%1/%2/task/%2/children").arg(m_procRoot).arg(session);
    for (const QByteArray& child : readProcFile(task, childrenLimit).split(' ')) {
        if (child.trimmed().isEmpty())
            continue;
        // The user's own program: its environment is a file of the user's.
        const ReadResult environ = readOwnedFile(
            QStringLiteral("%1/%2/environ").arg(m_procRoot, QString::fromLatin1(child.trimmed())),
            environLimit);
        if (environ.content) {
            if (QString peer = sshPeer(*environ.content); !peer.isEmpty())
                return peer;
        }
    }
    return {};
}

} // namespace stayvane
