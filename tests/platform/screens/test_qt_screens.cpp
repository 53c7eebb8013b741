// SPDX-License-Identifier: GPL-3.0-or-later
// The screens of a real Wayland compositor (headless sway) as the Wayland session reports
// them. sway 1.7 cannot take a headless output away again ("output unplug" came later, and a
// disabled output stays listed), so only an output coming is shown here.
#include "platform/screens/QtScreens.h"

#include <QProcess>
#include <QTest>

using namespace stayvane;

namespace {

QStringList connectors(const std::vector<ConnectedScreen>& screens)
{
    QStringList names;
    for (const ConnectedScreen& screen : screens)
        names << screen.connector;
    names.sort();
    return names;
}

bool swaymsg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

} // namespace

class QtScreensTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsOutputsComing()
    {
        QtScreens screens;
        QStringList seen;
        screens.start([&](const std::vector<ConnectedScreen>& now) { seen = connectors(now); });
        QCOMPARE(seen, QStringList{"HEADLESS-1"});

        QVERIFY(swaymsg({"create_output"}));
        QTRY_COMPARE(seen, (QStringList{"HEADLESS-1", "HEADLESS-2"}));

        // Started again, it reads the screens afresh.
        screens.stop();
        QVERIFY(swaymsg({"create_output"}));
        screens.start([&](const std::vector<ConnectedScreen>& now) { seen = connectors(now); });
        QTRY_COMPARE(seen, (QStringList{"HEADLESS-1", "HEADLESS-2", "HEADLESS-3"}));
    }
};

QTEST_MAIN(QtScreensTest)
#include "test_qt_screens.moc"
