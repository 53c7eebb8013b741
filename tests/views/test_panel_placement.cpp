// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PanelPlacement.h"

#include <QTest>

using namespace stayvane;

class PanelPlacementTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");

        const QRect screen(0, 0, 1920, 1080);
        // Icon geometry known: below, above or beside the icon, kept inside the work area.
        QTest::newRow("top panel, icon mid-screen")
            << QRect(900, 2, 24, 24) << QRect(0, 28, 1920, 1052) << QPoint(751, 30);
        QTest::newRow("top panel, icon at the right end")
            << QRect(1890, 2, 24, 24) << QRect(0, 28, 1920, 1052) << QPoint(1600, 30);
        QTest::newRow("bottom panel")
            << QRect(1800, 1050, 24, 24) << QRect(0, 0, 1920, 1044) << QPoint(1600, 564);
        QTest::newRow("left panel") << QRect(4, 1000, 24, 24) << QRect(32, 0, 1888, 1080) << QPoint(32, 600);
        QTest::newRow("right panel") << QRect(1892, 500, 24, 24) << QRect(0, 0, 1888, 1080)
                                     << QPoint(1568, 271);
        // Icon geometry unknown: the corner by the desktop's panel.
        QTest::newRow("unknown, top panel") << QRect() << QRect(0, 28, 1920, 1052) << QPoint(1596, 32);
        QTest::newRow("unknown, bottom panel") << QRect() << QRect(0, 0, 1920, 1040) << QPoint(1596, 556);
        QTest::newRow("unknown, left panel") << QRect() << QRect(48, 0, 1872, 1080) << QPoint(52, 596);
        QTest::newRow("unknown, right panel") << QRect() << QRect(0, 0, 1872, 1080) << QPoint(1548, 596);
        QTest::newRow("unknown, no panel") << QRect() << QRect(0, 0, 1920, 1080) << QPoint(1596, 4);
    }

    void placement()
    {
        QFETCH(QRect, icon);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        QCOMPARE(panelPosition(icon, QSize(320, 480), QRect(0, 0, 1920, 1080), available), position);
    }

    void staysOnTheIconsScreen()
    {
        // A second screen to the right of the first.
        const QRect second(1920, 0, 1280, 1024);
        const QPoint position = panelPosition(QRect(3100, 2, 20, 20), QSize(320, 480), second, second);
        QCOMPARE(position, QPoint(2880, 26));
    }
};

QTEST_MAIN(PanelPlacementTest)
#include "test_panel_placement.moc"
