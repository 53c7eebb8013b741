// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/LinuxSession.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace stayvane;

namespace {

const QString testApplicationId = QStringLiteral("org.stayvane.Stayvane");

// The _NET_WM_STATE atoms of a window, by name.
QStringList windowStates(const QWidget& window)
{
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    XSync(display, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    QStringList names;
    if (XGetWindowProperty(display, static_cast<Window>(window.winId()),
                           XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* name = XGetAtomName(display, atoms[i]);
            names << QString::fromLatin1(name);
            XFree(name);
        }
        XFree(data);
    }
    return names;
}

} // namespace

class TaskbarListingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hiddenWindowsSkipTaskbarAndSwitcher()
    {
        QTemporaryDir dir;
        LinuxSession session(testApplicationId, dir.path(), "/usr/bin/stayvane");
        session.setTaskbarListing(TaskbarListing::hidden);

        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList states = windowStates(window);
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
        QVERIFY(states.contains("_NET_WM_STATE_SKIP_PAGER"));
        QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), "the window's own states are kept");

        // Listed again from the next time it is shown.
        session.setTaskbarListing(TaskbarListing::listed);
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        states = windowStates(window);
        QVERIFY2(!states.contains("_NET_WM_STATE_SKIP_TASKBAR"), qPrintable(states.join(' ')));
        QVERIFY(!states.contains("_NET_WM_STATE_SKIP_PAGER"));
        QVERIFY(states.contains("_NET_WM_STATE_ABOVE"));
    }

    void popupsAreLeftAlone()
    {
        QTemporaryDir dir;
        LinuxSession session(testApplicationId, dir.path(), "/usr/bin/stayvane");
        session.setTaskbarListing(TaskbarListing::hidden);
        QWidget popup(nullptr, Qt::Popup);
        popup.resize(50, 50);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QVERIFY(!windowStates(popup).contains("_NET_WM_STATE_SKIP_TASKBAR"));
    }
};

QTEST_MAIN(TaskbarListingTest)
#include "test_activation_policy.moc"
