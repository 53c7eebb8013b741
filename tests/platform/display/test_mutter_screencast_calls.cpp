// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "platform/Platform.h"
#include "platform/dbus/DBusCall.h"
#include "platform/display/DisplayPlatform.h"
#include "platform/display/MutterDisplayConfig.h"
#include "platform/display/MutterScreenCastDisplay.h"

#include <QDBusArgument>
#include <QtTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString screenCastPath = QStringLiteral("/org/gnome/Mutter/ScreenCast");
const QString sessionPath = QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/u1");
const QString sessionInterface = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");

// Python for dbusmock: CreateSession makes a session object whose RecordVirtual runs
// `recordVirtual`; Start and Stop answer and are counted.
QString createSessionMaking(const QString& recordVirtual)
{
    return QStringLiteral("self.AddObject('%1', '%2', {}, [('RecordVirtual', 'a{sv}', 'o', \"%3\"), "
                          "('Start', '', '', ''), ('Stop', '', '', '')])\nret = dbus.ObjectPath('%1')")
        .arg(sessionPath, sessionInterface, recordVirtual);
}

const QString refuse = QStringLiteral("raise dbus.exceptions.DBusException('refused', "
                                      "name='org.freedesktop.DBus.Error.AccessDenied')");
const QString recordStream =
    QStringLiteral("ret = dbus.ObjectPath('/org/gnome/Mutter/ScreenCast/Stream/u1')");

int sessionCalls(const DBusMock& mock, const QString& method)
{
    const QVariantList reply = mock.callAt(sessionPath, mockInterface, "GetMethodCalls", {method});
    if (reply.isEmpty())
        return 0;
    const QDBusArgument calls = reply.first().value<QDBusArgument>();
    int count = 0;
    calls.beginArray();
    while (!calls.atEnd()) {
        qulonglong timestamp = 0;
        QVariantList arguments;
        calls.beginStructure();
        calls >> timestamp >> arguments;
        calls.endStructure();
        ++count;
    }
    calls.endArray();
    return count;
}

// Waits until every message sent to this process before now has been handled.
void waitForBusRoundTrip()
{
    bool answered = false;
    dbus::callAsync(QDBusConnection::sessionBus(),
                    {"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus"}, "GetId", {},
                    [&answered](const dbus::CallResult&) { answered = true; });
    QTRY_VERIFY(answered);
}

} // namespace

class MutterScreenCastCallsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { qputenv("XDG_SESSION_TYPE", "wayland"); }

    void unavailableWithoutMutter()
    {
        MutterScreenCastDisplay platform(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        QVERIFY(!MutterScreenCastDisplay::isUsableHere(QDBusConnection::sessionBus()));
        QVERIFY(!platform.isAvailable());
        QVERIFY(!platform.unavailableReason().isEmpty());
        QVERIFY(!platform.createDisplay({}));

        // Another Wayland desktop (no mutter, no evdi) gets a backend that says so plainly.
        const std::unique_ptr<DisplayPlatform> chosen = createDisplayPlatform(QDBusConnection::systemBus());
        QVERIFY(!chosen->isAvailable());
        QCOMPARE(chosen->unavailableReason(), QStringLiteral("no virtual display can be made on this Wayland "
                                                             "desktop yet (GNOME Shell or the evdi kernel "
                                                             "module can make one)"));
    }

    void chosenWhereMutterRuns()
    {
        auto mutter = DBusMock::startObject(MutterScreenCastDisplay::serviceName, screenCastPath,
                                            "org.gnome.Mutter.ScreenCast");
        QVERIFY(mutter);
        const std::unique_ptr<DisplayPlatform> chosen = createDisplayPlatform(QDBusConnection::systemBus());
        QCOMPARE(chosen->backendName(), QStringLiteral("GNOME ScreenCast"));
        QVERIFY(chosen->isAvailable());
        QVERIFY(chosen->unavailableReason().isEmpty());
    }

    // How a display that mutter never shows ends: reported once, and the session it made
    // stopped unless mutter closed it.
    void unfinishedDisplays_data()
    {
        QTest::addColumn<QString>("createSessionSignature");
        QTest::addColumn<QString>("createSession");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("terminations");
        QTest::addColumn<int>("stops");

        const QString session = createSessionMaking(recordStream);
        QTest::newRow("CreateSession refused") << "o" << refuse << "" << 1 << 0;
        QTest::newRow("CreateSession answers no path") << "s"
                                                       << "ret = 'u1'"
                                                       << "" << 1 << 0;
        QTest::newRow("RecordVirtual refused") << "o" << createSessionMaking(refuse) << "" << 1 << 1;
        QTest::newRow("mutter closes the session") << "o" << session << "close" << 1 << 0;
        QTest::newRow("mutter leaves the bus") << "o" << session << "quit" << 1 << -1;
        QTest::newRow("dropped while pending") << "o" << session << "drop" << 0 << 1;
        QTest::newRow("dropped before the session exists")
            << "o"
            << "time.sleep(0.5)\n" + session << "drop while creating" << 0 << 1;
    }
    void unfinishedDisplays()
    {
        QFETCH(QString, createSessionSignature);
        QFETCH(QString, createSession);
        QFETCH(QString, event);
        QFETCH(int, terminations);
        QFETCH(int, stops);
        auto mutter = DBusMock::startObject(MutterScreenCastDisplay::serviceName, screenCastPath,
                                            "org.gnome.Mutter.ScreenCast");
        QVERIFY(mutter);
        mutter->addMethod("org.gnome.Mutter.ScreenCast", "CreateSession", "a{sv}", createSessionSignature,
                          createSession);

        // The monitors before ours: none.
        auto displayConfig = DBusMock::startObject(mutterDisplayConfig::service, mutterDisplayConfig::path,
                                                   mutterDisplayConfig::interface);
        QVERIFY(displayConfig);
        displayConfig->addMethod(mutterDisplayConfig::interface, "GetCurrentState", "",
                                 "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}",
                                 "ret = (1, [], [], {})");

        MutterScreenCastDisplay platform(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
        int shown = 0;
        int ended = 0;
        VirtualDisplayDescriptor descriptor;
        descriptor.maxPixelsWide = 1920;
        descriptor.maxPixelsHigh = 1080;
        descriptor.readyHandler = [&shown] { ++shown; };
        descriptor.terminationHandler = [&ended] { ++ended; };
        std::unique_ptr<VirtualDisplay> display = platform.createDisplay(descriptor);
        QVERIFY(display);
        QVERIFY(!display->applySettings({false, {{2560, 1440, 60.0}}}));
        QVERIFY(display->applySettings({false, {{1920, 1080, 60.0}}}));
        QVERIFY(display->isPending());

        if (event == "drop while creating") {
            QTRY_VERIFY(!mutter->methodCalls("CreateSession").isEmpty());
            display.reset();
        } else if (!event.isEmpty()) {
            QTRY_COMPARE(sessionCalls(*mutter, "Start"), 1);
            if (event == "close")
                mutter->callAt(sessionPath, mockInterface, "EmitSignal",
                               {sessionInterface, "Closed", "", QVariantList{}});
            else if (event == "quit")
                mutter.reset();
            else if (event == "drop")
                display.reset();
        }

        if (terminations > 0)
            QTRY_COMPARE(ended, terminations);
        if (stops >= 0)
            QTRY_COMPARE(sessionCalls(*mutter, "Stop"), stops);
        display.reset();
        waitForBusRoundTrip();
        QCOMPARE(ended, terminations);
        QCOMPARE(shown, 0);
        if (stops >= 0)
            QCOMPARE(sessionCalls(*mutter, "Stop"), stops);
    }
};

QTEST_GUILESS_MAIN(MutterScreenCastCallsTest)
#include "test_mutter_screencast_calls.moc"
