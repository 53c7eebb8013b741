// SPDX-License-Identifier: GPL-3.0-or-later

// Without a session bus the one instance is decided by a lock file: in the runtime
// directory, else in the temporary folder. Another process (flock(1)) sees it held.
#include "app/SingleInstance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace stayvane;

namespace {

// Whether another process finds the lock free: flock(1) takes it without waiting.
bool freeForAnotherProcess(const QString& path)
{
    QProcess flock;
    flock.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), path, QStringLiteral("true")});
    return flock.waitForFinished(10000) && flock.exitStatus() == QProcess::NormalExit &&
           flock.exitCode() == 0;
}

QString lockName()
{
    return QStringLiteral("org.stayvane.Stayvane-%1.lock").arg(getuid());
}

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A bus address nobody listens on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/stayvane-test-bus");
    }

    void lockFileDecidesWithoutABus_data()
    {
        QTest::addColumn<bool>("runtimeDirectory");
        QTest::newRow("in the runtime directory") << true;
        QTest::newRow("in the temporary folder without one") << false;
    }
    void lockFileDecidesWithoutABus()
    {
        QFETCH(bool, runtimeDirectory);
        QTemporaryDir runtime;
        QTemporaryDir temporary;
        if (runtimeDirectory)
            qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
        const QString path = (runtimeDirectory ? runtime : temporary).filePath(lockName());

        QVERIFY(SingleInstance::claim());
        QVERIFY(QFile::exists(path));
        QVERIFY(!freeForAnotherProcess(path));
        QVERIFY(freeForAnotherProcess(path + QStringLiteral(".other")));
        // A second claim, as a second start would make, is refused.
        QVERIFY(!SingleInstance::claim());
    }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
