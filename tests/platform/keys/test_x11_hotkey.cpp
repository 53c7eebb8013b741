// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/LinuxKeys.h"
#include "services/HotkeyService.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <X11/Xlib.h>

using namespace stayvane;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

constexpr int keyC = 54;

void pressKeys(const QString& combination)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), combination}), 0);
}

// A window of another X client: the test's own Xlib connection, unknown to Qt.
class ForeignWindow
{
public:
    ForeignWindow()
    {
        m_display = XOpenDisplay(nullptr);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask | StructureNotifyMask);
        XMapWindow(m_display, m_window);
        XEvent event;
        do {
            XWindowEvent(m_display, m_window, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
    }
    ~ForeignWindow()
    {
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }

    void focus()
    {
        XSetInputFocus(m_display, m_window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
    }

    // Key presses of C that reached this window since the last call.
    int takeKeyPressesOfC()
    {
        int count = 0;
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            count += event.type == KeyPress && event.xkey.keycode == keyC ? 1 : 0;
        }
        return count;
    }

private:
    Display* m_display;
    Window m_window;
};

class KeyRecorder : public QWidget
{
public:
    QList<QPair<quint32, Qt::KeyboardModifiers>> presses;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->nativeScanCode() == keyC)
            presses.append({event->nativeScanCode(), event->modifiers()});
    }
};

} // namespace

class X11HotkeyTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<LinuxKeys> m_keys;
    std::unique_ptr<HotkeyService> m_service;
    std::unique_ptr<ForeignWindow> m_foreign;
    int m_toggles = 0;

    // Presses `combination`, then Super+Shift+C as a marker, and returns how many toggles
    // the first one caused once the marker's toggle has arrived.
    int togglesOf(const QString& combination)
    {
        const int before = m_toggles;
        pressKeys(combination);
        pressKeys(QStringLiteral("super+shift+c"));
        if (!QTest::qWaitFor([&] { return m_toggles > before; }, waitMs))
            return -1;
        QTest::qWait(100);
        return m_toggles - before - 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_keys = std::make_unique<LinuxKeys>(SessionType::x11, QDBusConnection::sessionBus(),
                                             QStringLiteral("org.stayvane.Stayvane"));
        QCOMPARE(m_keys->globalKeys(), GlobalKeys::received);
        m_service = std::make_unique<HotkeyService>(*m_keys);
        m_service->setOnToggle([this] { ++m_toggles; });
        m_service->start();
        QVERIFY(m_service->globalMonitor());
        QVERIFY(m_service->localMonitor());
        m_foreign = std::make_unique<ForeignWindow>();
        m_foreign->focus();
    }

    void togglesWhileAnotherApplicationHasFocus()
    {
        m_foreign->takeKeyPressesOfC();
        pressKeys(QStringLiteral("super+shift+c"));
        QTRY_COMPARE_WITH_TIMEOUT(m_toggles, 1, waitMs);
        QTest::qWait(200);
        QCOMPARE(m_toggles, 1);
        // Nothing was grabbed: the focused window got the key as well.
        QCOMPARE(m_foreign->takeKeyPressesOfC(), 1);
    }

    void matchRule_data()
    {
        QTest::addColumn<QString>("combination");
        QTest::addColumn<int>("toggles");
        QTest::newRow("Super+C") << "super+c" << 0;
        QTest::newRow("Shift+C") << "shift+c" << 0;
        QTest::newRow("Super+Alt+C") << "super+alt+c" << 0;
        QTest::newRow("Super+Shift+V") << "super+shift+v" << 0;
        QTest::newRow("Super+Shift+Alt+C") << "super+shift+alt+c" << 1;
        QTest::newRow("Super_R+Shift_R+C") << "Super_R+Shift_R+c" << 1;
    }

    void matchRule()
    {
        QFETCH(QString, combination);
        QTEST(togglesOf(combination), "toggles");
    }

    void togglesOnceWhileOurWindowHasFocus()
    {
        KeyRecorder window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, waitMs));
        const int before = m_toggles;

        pressKeys(QStringLiteral("super+shift+c"));
        QTRY_COMPARE_WITH_TIMEOUT(m_toggles, before + 1, waitMs);
        QTest::qWait(300);
        QCOMPARE(m_toggles, before + 1); // not once more from the global monitor
        // The key press went on to the focused control.
        QTRY_COMPARE_WITH_TIMEOUT(window.presses.size(), 1, waitMs);
        QCOMPARE(window.presses.first().first, quint32(keyC));
        QCOMPARE(window.presses.first().second, Qt::MetaModifier | Qt::ShiftModifier);

        window.hide();
        m_foreign->focus();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::focusWindow(), waitMs);
    }

    void stoppedListeningTogglesNothing()
    {
        m_service->stop();
        QVERIFY(!m_service->globalMonitor() && !m_service->localMonitor());
        const int before = m_toggles;
        m_foreign->takeKeyPressesOfC();
        pressKeys(QStringLiteral("super+shift+c"));
        int reached = 0;
        QTRY_VERIFY_WITH_TIMEOUT((reached += m_foreign->takeKeyPressesOfC()) == 1, waitMs);
        QTest::qWait(300);
        QCOMPARE(m_toggles, before);

        // Listening again works as before.
        m_service->start();
        pressKeys(QStringLiteral("super+shift+c"));
        QTRY_COMPARE_WITH_TIMEOUT(m_toggles, before + 1, waitMs);
    }
};

QTEST_MAIN(X11HotkeyTest)
#include "test_x11_hotkey.moc"
