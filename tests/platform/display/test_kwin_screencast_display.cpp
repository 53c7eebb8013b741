// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"
#include "platform/display/KWinScreencastDisplay.h"
#include "services/VirtualDisplayService.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// The outputs KWin lists, as kscreen-doctor shows them: "NAME WxH".
QStringList kwinOutputs()
{
    QProcess doctor;
    doctor.start("kscreen-doctor", {"-o"});
    if (!doctor.waitForFinished(10000))
        return {"kscreen-doctor did not finish"};
    QString text = QString::fromUtf8(doctor.readAllStandardOutput());
    text.remove(QRegularExpression("\x1b\\[[0-9;]*m"));
    QStringList outputs;
    const QRegularExpression output(R"(Output: \d+ (\S+) .*Geometry: \S+ (\d+x\d+))");
    for (const QString& line : text.split('\n')) {
        if (const QRegularExpressionMatch match = output.match(line); match.hasMatch())
            outputs << match.captured(1) + ' ' + match.captured(2);
    }
    return outputs;
}

QString desktopEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation) +
           "/org.stayvane.KWinScreencastTest.desktop";
}

// KWin admits the program a desktop file names by its full path in Exec.
void installDesktopEntry()
{
    QDir().mkpath(QFileInfo(desktopEntryPath()).path());
    QFile entry(desktopEntryPath());
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Stayvane test\nExec=" +
                QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath().toUtf8() +
                "\nX-KDE-Wayland-Interfaces=zkde_screencast_unstable_v1\n");
}

} // namespace

class KWinScreencastDisplayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(KWinScreencastDisplay::isUsableHere());
        m_screen = kwinOutputs();
        QCOMPARE(m_screen, QStringList{"Virtual-0 1920x1080"});
    }

    void cleanup() { QTRY_COMPARE(kwinOutputs(), m_screen); }

    // Without a desktop file that asks for it, KWin does not list the interface at all.
    void withoutDesktopEntryKWinOffersNoInterface()
    {
        KWinScreencastDisplay platform(QDBusConnection::systemBus());
        int changes = 0;
        platform.setAvailabilityHandler([&changes] { ++changes; });
        QTRY_COMPARE(changes, 1);
        QVERIFY(!platform.isAvailable());
        QCOMPARE(
            platform.unavailableReason(),
            QString("KWin does not offer its screencast interface to Stayvane (the desktop file that starts "
                    "it must list zkde_screencast_unstable_v1 in X-KDE-Wayland-Interfaces)"));
    }

    // KWin 5.27 makes virtual outputs only with its DRM and nested Wayland backends; the
    // bench's headless (--virtual) backend answers the request with "failed", which is
    // said once and kept as the reason, and no output is ever listed.
    void kwinsRefusalEndsTheDisplayAndStaysTheReason()
    {
        installDesktopEntry();
        // KWin reads desktop files again at most every few seconds.
        std::unique_ptr<KWinScreencastDisplay> platform;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&platform] {
                platform = std::make_unique<KWinScreencastDisplay>(QDBusConnection::systemBus());
                bool listed = false;
                platform->setAvailabilityHandler([&listed] { listed = true; });
                const bool answered = QTest::qWaitFor([&listed] { return listed; });
                platform->setAvailabilityHandler({});
                return answered && platform->isAvailable();
            }(),
            15000);
        QCOMPARE(platform->backendName(), QString("KWin Screencast"));
        VirtualDisplayService service(*platform);
        LogReader log;

        QVERIFY(!service.createDisplay(DisplayConfig{1280, 720, 60.0, false}, false));
        QVERIFY(service.isDisplayPending());
        QTRY_VERIFY(!service.isDisplayPending());

        QVERIFY(!service.isDisplayCreated());
        QCOMPARE(log.lines(),
                 QStringList({"[INFO] KWin virtual output ended: KWin refused: Could not find output",
                              "[ERROR] Virtual display creation failed: the system did not show it"}));
        QVERIFY(!service.isApiAvailable());
        QCOMPARE(service.unavailableReason(), QString("KWin refuses virtual outputs: Could not find output"));
        QCOMPARE(kwinOutputs(), m_screen);
        QFile::remove(desktopEntryPath());
    }

private:
    QStringList m_screen;
};

QTEST_GUILESS_MAIN(KWinScreencastDisplayTest)
#include "test_kwin_screencast_display.moc"
