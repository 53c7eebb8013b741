// SPDX-License-Identifier: GPL-3.0-or-later
// Writes to a full and to a read-only disk: small tmpfs mounts in a private mount namespace
// (the test runs itself again under `unshare -m`).
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "platform/session/LinuxSession.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Makes one write fail on a full or read-only disk and checks that the files keep their old state
// and that one error line is logged. main starts the program a second time inside a mount
// namespace, where each data row mounts a fresh small disk at m_disk. A test first prepares the
// disk while it still works, then calls breakDisk, then creates its LogReader and performs the
// single write under test. The files are read back from the disk afterwards, and cleanup unmounts
// it before the next row.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Takes every free block of the disk at folder.
bool fill(const QString& folder)
{
    // Unbuffered, so each write reaches the disk at once and a lack of space shows in its return
    // value.
    QFile filler(folder + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    // Ends at the first short or failed write. At most sixteen blocks of 4096 bytes fit into 64
    // KiB, so the loop is brief.
    while (filler.write(block) == block.size()) {
    }
    return true;
}

} // namespace

class FullDiskTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_disk;

    // A fresh 64 KiB disk with folder `sub` on it.
    bool mountDisk(const QString& sub)
    {
        // The mount point has to exist before the mount, and `sub` has to be made after it, or the
        // new disk would hide it.
        m_disk = m_root.filePath("disk");
        return QDir().mkpath(m_disk) && ::mount("tmpfs", qPrintable(m_disk), "tmpfs", 0, "size=64k") == 0 &&
               QDir().mkpath(m_disk + "/" + sub);
    }

    // Call it after the files under test exist: both faults leave present content readable and
    // only stop new writes.
    bool breakDisk(const QString& fault)
    {
        if (fault == "full")
            return fill(m_disk);
        // MS_REMOUNT changes the mount already there, so its files stay. A second plain mount
        // would cover them with an empty disk.
        return ::mount("tmpfs", qPrintable(m_disk), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    }

    // Hidden files count too, since a leftover temporary file may start with a dot. The filler
    // lies in the root of the disk and so does not show up here.
    QStringList filesIn(const QString& sub) const
    {
        return QDir(m_disk + "/" + sub).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    // Qt Test calls this after each data row. MNT_DETACH takes the disk away even if a file on it
    // is still open.
    void cleanup() { ::umount2(qPrintable(m_disk), MNT_DETACH); }

    // Shared by the _data functions of both tests. Its own _data ending keeps Qt Test from running
    // it as a test.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("full") << "full";
        QTest::newRow("read-only") << "read-only";
    }

    // The old settings stay byte for byte, with one error line and no temporary file left.
    void settingsKeepTheirOldContent_data() { faults_data(); }
    void settingsKeepTheirOldContent()
    {
        QFETCH(QString, fault);
        QVERIFY(mountDisk("stayvane"));
        const QString path = m_disk + "/stayvane/settings.json";
        JsonSettingsStore store(path);
        // Saved while the disk still works, which gives the content that has to survive.
        store.setInteger("displayWidth", 2560);
        const QByteArray before = readFile(path);
        QVERIFY(before.contains("2560"));
        QVERIFY(breakDisk(fault));
        LogReader log;

        store.setInteger("displayWidth", 1920);

        QCOMPARE(readFile(path), before);
        QCOMPARE(filesIn("stayvane"), QStringList{"settings.json"});
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("[ERROR] Cannot save settings (status -"), qPrintable(lines[0]));
        // A second store reads the file anew, so this checks the disk and not a value the first
        // store holds in memory.
        QCOMPARE(JsonSettingsStore(path).integerForKey("displayWidth"), 2560);
    }

    // "Launch at Login" switched on: registering fails, leaves no entry, logs one line, and
    // the switch is told to read the real state, "off".
    void loginItemIsNotLeftEmpty_data() { faults_data(); }
    void loginItemIsNotLeftEmpty()
    {
        QFETCH(QString, fault);
        QVERIFY(mountDisk("autostart"));
        test::FakeApp app;
        test::FakePlatform& fake = app.fake;
        auto session = std::make_unique<LinuxSession>("org.stayvane.Stayvane", m_disk + "/autostart",
                                                      "/usr/bin/stayvane");
        const QString entry = session->loginItemPath();
        fake.platform.session = std::move(session);
        AppState& state = app.start();
        QVERIFY(breakDisk(fault));
        QSignalSpy announced(&state, &ObservableObject::willChange);
        LogReader log;

        state.toggleLaunchAtLogin();

        QVERIFY(!state.isLaunchAtLoginEnabled());
        QVERIFY(!announced.isEmpty());
        QCOMPARE(filesIn("autostart"), QStringList());
        const QStringList lines = log.lines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith("[ERROR] Launch at login toggle failed: Cannot write " + entry),
                 qPrintable(lines[0]));
    }
};

int main(int argc, char* argv[])
{
    // The variable survives the exec and marks the second start. Without it the program would
    // start itself again without end.
    if (!qEnvironmentVariableIsSet("STAYVANE_IN_MOUNT_NAMESPACE")) {
        ::setenv("STAYVANE_IN_MOUNT_NAMESPACE", "1", 1);
        std::vector<char*> command{const_cast<char*>("unshare"), const_cast<char*>("-m"),
                                   const_cast<char*>("--propagation"), const_cast<char*>("private")};
        // The command becomes "unshare -m --propagation private" followed by this program and its
        // own arguments, so test selections still apply.
        command.insert(command.end(), argv, argv + argc);
        command.push_back(nullptr);
        ::execvp("unshare", command.data());
        // Reached only when execvp fails, as on success this process is replaced.
        std::perror("unshare");
        return 1;
    }
    QCoreApplication application(argc, argv);
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_full_disk.moc"
