// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/session/SessionType.h"
#include "platform/session/WindowSystem.h"

#include <QTest>

using namespace stayvane;

class TestSessionType : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decidesFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("xdgSessionType");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("qtPlatform");
        QTest::addColumn<SessionType>("expected");
        QTest::newRow("x11 session") << "x11"
                                     << ""
                                     << "xcb" << SessionType::x11;
        QTest::newRow("wayland session") << "wayland"
                                         << "wayland-0"
                                         << "wayland" << SessionType::wayland;
        // Xwayland clients of a Wayland session still belong to that session.
        QTest::newRow("wayland session, Qt on xcb") << "wayland"
                                                    << "wayland-0"
                                                    << "xcb" << SessionType::wayland;
        // An X11 session that inherited a stray WAYLAND_DISPLAY stays X11.
        QTest::newRow("x11 session, stray display") << "x11"
                                                    << "wayland-0"
                                                    << "xcb" << SessionType::x11;
        QTest::newRow("unset, wayland display") << ""
                                                << "wayland-1"
                                                << "xcb" << SessionType::wayland;
        QTest::newRow("tty, wayland display") << "tty"
                                              << "wayland-1"
                                              << "offscreen" << SessionType::wayland;
        QTest::newRow("unset, Qt on wayland") << ""
                                              << ""
                                              << "wayland-egl" << SessionType::wayland;
        QTest::newRow("unset, Qt on xcb") << ""
                                          << ""
                                          << "xcb" << SessionType::x11;
        QTest::newRow("nothing known") << ""
                                       << ""
                                       << "" << SessionType::x11;
    }
    void decidesFromTheEnvironment()
    {
        QFETCH(QString, xdgSessionType);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, qtPlatform);
        QFETCH(SessionType, expected);
        QCOMPARE(sessionTypeFrom(xdgSessionType, waylandDisplay, qtPlatform), expected);
    }

    void drawsThroughXWaylandWhereItRuns_data()
    {
        QTest::addColumn<QString>("xdgSessionType");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("x11Display");
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wayland with XWayland") << "wayland"
                                               << "wayland-0"
                                               << ":0"
                                               << ""
                                               << "xcb;wayland";
        // A session-wide choice of Qt's Wayland client is what crashes: overridden.
        QTest::newRow("wayland asked for") << "wayland"
                                           << "wayland-0"
                                           << ":0"
                                           << "wayland"
                                           << "xcb;wayland";
        QTest::newRow("wayland-egl asked for") << ""
                                               << "wayland-0"
                                               << ":1"
                                               << "wayland-egl"
                                               << "xcb;wayland";
        QTest::newRow("wayland without XWayland") << "wayland"
                                                  << "wayland-0"
                                                  << ""
                                                  << "wayland"
                                                  << "";
        QTest::newRow("x11 session") << "x11"
                                     << ""
                                     << ":0"
                                     << ""
                                     << "";
        QTest::newRow("x11 session, stray wayland") << "x11"
                                                    << "wayland-0"
                                                    << ":0"
                                                    << ""
                                                    << "";
        QTest::newRow("offscreen asked for") << "wayland"
                                             << "wayland-0"
                                             << ":0"
                                             << "offscreen"
                                             << "";
        QTest::newRow("xcb asked for") << "wayland"
                                       << "wayland-0"
                                       << ":0"
                                       << "xcb"
                                       << "";
    }
    void drawsThroughXWaylandWhereItRuns()
    {
        QFETCH(QString, xdgSessionType);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, x11Display);
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        QCOMPARE(windowSystemPlatformFor(xdgSessionType, waylandDisplay, x11Display, requested), expected);
    }
};

QTEST_GUILESS_MAIN(TestSessionType)
#include "test_session_type.moc"
