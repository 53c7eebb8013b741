// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/SshProcessSessions.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <pwd.h>
#include <unistd.h>

using namespace stayvane;
using namespace std::chrono_literals;

namespace {

const uid_t us = ::getuid();
const uid_t someoneElse = us + 1;
const QByteArray ourName = QByteArrayLiteral("alice");

// A /proc of the test's making: each process as its status, title and environment.
class ProcFixture
{
public:
    ProcFixture() { setLoadavg(1); }

    void add(int id, const QByteArray& name, int parent, uid_t user, const QByteArray& title,
             const QByteArray& environ = {})
    {
        const QString dir = m_root.filePath(QString::number(id));
        QDir().mkpath(dir + QStringLiteral("/task/%1").arg(id));
        write(dir + "/comm", name + '\n');
        write(dir + "/status", "Name:\t" + name + "\nUmask:\t0022\nState:\tS (sleeping)\nPPid:\t" +
                                   QByteArray::number(parent) + "\nUid:\t" + QByteArray::number(user) + '\t' +
                                   QByteArray::number(user) + "\t0\t0\n");
        write(dir + "/cmdline", title);
        write(dir + "/environ", environ);
        m_parents[id] = parent;
        writeChildren(parent);
        writeChildren(id);
    }
    void remove(int id)
    {
        QDir(m_root.filePath(QString::number(id))).removeRecursively();
        const int parent = m_parents.take(id);
        writeChildren(parent);
    }
    // A process started or ended: what loadavg's last process ID tells.
    void setLoadavg(int lastId)
    {
        write(m_root.filePath("loadavg"), "0.00 0.01 0.05 1/80 " + QByteArray::number(lastId) + '\n');
    }

    QString root() const { return m_root.path(); }

private:
    // The kernel's list: each child's ID followed by a space.
    void writeChildren(int id)
    {
        const QString dir = m_root.filePath(QStringLiteral("%1/task/%1").arg(id));
        if (!QDir(dir).exists())
            return;
        QByteArray children;
        for (auto child = m_parents.cbegin(); child != m_parents.cend(); ++child) {
            if (child.value() == id)
                children += QByteArray::number(child.key()) + ' ';
        }
        write(dir + "/children", children);
    }

    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QTemporaryDir m_root;
    QMap<int, int> m_parents;
};

QStringList hostsOf(const std::vector<RemoteSession>& sessions)
{
    QStringList hosts;
    for (const RemoteSession& session : sessions)
        hosts << session.host;
    return hosts;
}

const QByteArray sshEnviron = QByteArrayLiteral("LANG=C\0SSH_CLIENT=10.0.0.5 51234 22\0"
                                                "SSH_CONNECTION=10.0.0.5 51234 10.0.0.1 22\0PATH=/bin\0");

} // namespace

class SshProcessSessionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The processes one sshd connection makes, and the look-alikes that are no session.
    void readsSessionsFromTheProcessTree()
    {
        ProcFixture proc;
        proc.add(100, "sshd", 1, us,
                 QByteArray("sshd: /usr/sbin/sshd -D -p 2222 [listener] 0 of 10-100 startups\0", 65));
        proc.add(101, "sshd", 100, us, QByteArray("sshd: alice [priv]\0", 19));
        proc.add(102, "sshd", 101, us, QByteArray("sshd: alice@pts/0\0", 18));
        proc.add(103, "bash", 102, us, QByteArray("-bash\0", 6), sshEnviron);
        // Its own children inherit the variable: one session, named once.
        proc.add(104, "make", 103, us, QByteArray("make\0", 5), sshEnviron);
        // OpenSSH 9.8 and later; `ssh -N` starts no program, so no peer is known.
        proc.add(200, "sshd-session", 1, us, QByteArray("sshd-session: alice@notty\0", 26));
        // A tmux server that outlived its SSH session keeps the variable but not the parent.
        proc.add(300, "tmux: server", 1, us, QByteArray("tmux\0", 5),
                 QByteArrayLiteral("SSH_CONNECTION=10.9.9.9 1 10.0.0.1 22\0"));
        // Another user's session, and a process of ours that only takes sshd's title.
        proc.add(400, "sshd", 1, someoneElse, QByteArray("sshd: alice@pts/1\0", 18));
        proc.add(401, "sh", 400, us, QByteArray("sh\0", 3),
                 QByteArrayLiteral("SSH_CONNECTION=10.6.6.6 1 10.0.0.1 22\0"));
        proc.add(500, "python3", 1, us, QByteArray("sshd: alice@pts/2\0", 18));
        // A peer's bytes are cleaned before they are shown.
        proc.add(600, "sshd", 1, us, QByteArray("sshd: alice@pts/3\0", 18));
        proc.add(601, "sh", 600, us, QByteArray("sh\0", 3),
                 QByteArrayLiteral("SSH_CONNECTION=evil\nhost 1 2 3\0"));

        const std::vector<RemoteSession> sessions =
            SshProcessSessions::readSessions(proc.root(), us, ourName);
        QCOMPARE(hostsOf(sessions), (QStringList{"10.0.0.5", "", "evil host"}));
        QCOMPARE(sessions.front().id, QStringLiteral("sshd 102"));
        for (const RemoteSession& session : sessions)
            QCOMPARE(session.kind, RemoteSession::Kind::ssh);
        QVERIFY(SshProcessSessions::readSessions(proc.root(), us, "bob").empty());
    }

    // A child just forked still has sshd's environment; it is read again at the next listing,
    // once it runs the user's program, and kept after that.
    void aForkedChildIsReadOnceMoreOnceItRunsItsProgram()
    {
        ProcFixture proc;
        proc.add(102, "sshd", 1, us, QByteArray("sshd: alice@notty\0", 18));
        proc.add(103, "sshd", 102, us, QByteArray("sshd: alice@notty\0", 18), "PATH=/bin");
        SshSessionTable table(proc.root(), us, ourName);
        QCOMPARE(hostsOf(table.update()), QStringList{""});
        proc.add(103, "sh", 102, us, "sh", sshEnviron);
        QCOMPARE(hostsOf(table.update()), QStringList{"10.0.0.5"});
        proc.add(103, "sh", 102, us, "sh", "PATH=/bin");
        QCOMPARE(hostsOf(table.update()), QStringList{"10.0.0.5"});
        proc.remove(102);
        QCOMPARE(hostsOf(table.update()), QStringList());
    }

    // /proc is read again once loadavg tells of a process started or ended.
    void followsSessionsWhileStarted()
    {
        ProcFixture proc;
        const QByteArray title = "sshd: " + QByteArray(::getpwuid(us)->pw_name) + "@pts/0";
        SshProcessSessions sessions(10ms, proc.root(), us);
        std::vector<QStringList> reports;
        sessions.start([&](const std::vector<RemoteSession>& now) { reports.push_back(hostsOf(now)); });
        QTRY_COMPARE(reports, std::vector<QStringList>{QStringList()});

        proc.add(102, "sshd", 1, us, title);
        proc.add(103, "sh", 102, us, "sh", sshEnviron);
        proc.setLoadavg(103);
        QTRY_COMPARE(reports.size(), size_t(2));
        QCOMPARE(reports.back(), QStringList{"10.0.0.5"});

        proc.remove(103);
        proc.remove(102);
        proc.setLoadavg(104);
        QTRY_COMPARE(reports.size(), size_t(3));
        QCOMPARE(reports.back(), QStringList());

        // Stopped, it reads nothing: a session opened meanwhile shows at the next start.
        sessions.stop();
        proc.add(105, "sshd", 1, us, title);
        proc.setLoadavg(105);
        sessions.start([&](const std::vector<RemoteSession>& now) { reports.push_back(hostsOf(now)); });
        QTRY_COMPARE(reports.size(), size_t(4));
        QCOMPARE(reports.back(), QStringList{""});
    }
};

QTEST_GUILESS_MAIN(SshProcessSessionsTest)
#include "test_ssh_process_sessions.moc"
