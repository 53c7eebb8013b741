// SPDX-License-Identifier: GPL-3.0-or-later

// What the logger hands to journald, read from journald's own socket: the test runs in a
// private mount namespace with an empty folder over /run/systemd, where a datagram
// socket of its own takes journald's place.
#include "platform/log/Logger.h"

#include <QMap>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace stayvane;

namespace {

const char* const journalSocket = "/run/systemd/journal/socket";
QByteArray g_namespaceFailure;

bool writeFile(const char* path, const QByteArray& content)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), content.size()) == content.size();
    ::close(fd);
    return written;
}

// Has to run while the process has a single thread. Returns what failed, or nothing.
QByteArray enterPrivateRunFolder()
{
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QByteArray("no private mount namespace: ") + std::strerror(errno);
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return "the user namespace could not be mapped";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run/systemd", "tmpfs", 0, "mode=0755") != 0 ||
        ::mkdir("/run/systemd/journal", 0755) != 0)
        return QByteArray("no private /run/systemd: ") + std::strerror(errno);
    return {};
}

// One entry of journald's native protocol: "FIELD=value" lines, or for values holding a
// newline "FIELD", a newline, the length as 64-bit little-endian and the raw bytes.
QMap<QByteArray, QByteArray> parseEntry(const QByteArray& datagram)
{
    QMap<QByteArray, QByteArray> fields;
    qsizetype at = 0;
    while (at < datagram.size()) {
        const qsizetype end = datagram.indexOf('\n', at);
        if (end < 0)
            break;
        const QByteArray line = datagram.mid(at, end - at);
        const qsizetype equals = line.indexOf('=');
        if (equals >= 0) {
            fields.insert(line.left(equals), line.mid(equals + 1));
            at = end + 1;
            continue;
        }
        quint64 length = 0;
        std::memcpy(&length, datagram.constData() + end + 1, sizeof length);
        fields.insert(line, datagram.mid(end + 1 + sizeof length, qsizetype(length)));
        at = end + 1 + qsizetype(sizeof length) + qsizetype(length) + 1;
    }
    return fields;
}

} // namespace

class JournalTest : public QObject
{
    Q_OBJECT

    int m_socket = -1;

    QMap<QByteArray, QByteArray> nextEntry()
    {
        pollfd ready{m_socket, POLLIN, 0};
        if (::poll(&ready, 1, 10000) != 1)
            return {};
        QByteArray datagram(64 * 1024, Qt::Uninitialized);
        const ssize_t size = ::recv(m_socket, datagram.data(), datagram.size(), 0);
        return parseEntry(datagram.left(size < 0 ? 0 : size));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!g_namespaceFailure.isEmpty())
            QSKIP(g_namespaceFailure.constData());
        m_socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, journalSocket);
        QCOMPARE(::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }

    void cleanupTestCase()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }

    void entriesCarryLevelAndIdentifier_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("priority");

        QTest::newRow("info") << int(LogLevel::info) << "Activated: 1920x1080 @ 60Hz" << QByteArray("6");
        QTest::newRow("error") << int(LogLevel::error) << "System sleep assertion failed: -2"
                               << QByteArray("3");
        QTest::newRow("debug") << int(LogLevel::debug) << "Failed to get disk info: Permission denied"
                               << QByteArray("7");
        QTest::newRow("two lines, not ASCII")
            << int(LogLevel::info) << "Écran «virtuel»\nsecond line" << QByteArray("6");
    }
    void entriesCarryLevelAndIdentifier()
    {
        QFETCH(int, level);
        QFETCH(QString, message);
        switch (static_cast<LogLevel>(level)) {
        case LogLevel::info:
            Logger::shared().info(message);
            break;
        case LogLevel::error:
            Logger::shared().error(message);
            break;
        case LogLevel::debug:
            Logger::shared().debug(message);
            break;
        }
        const QMap<QByteArray, QByteArray> entry = nextEntry();
        QCOMPARE(entry.value("MESSAGE"), message.toUtf8());
        QTEST(entry.value("PRIORITY"), "priority");
        QCOMPARE(entry.value("SYSLOG_IDENTIFIER"), QByteArray("stayvane"));
    }
};

int main(int argc, char* argv[])
{
    g_namespaceFailure = enterPrivateRunFolder();
    QCoreApplication application(argc, argv);
    JournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_journal.moc"
