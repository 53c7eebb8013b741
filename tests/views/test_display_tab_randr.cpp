// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "Logind.h"
#include "Named.h"
#include "Xrandr.h"
#include "core/AppState.h"
#include "platform/display/RandrDisplay.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/VirtualDisplayService.h"
#include "views/DisplayTabView.h"
#include "views/PanelButton.h"
#include "views/TextLabel.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

using Notification = QPair<QString, QString>;

} // namespace

// The Display tab on the RandR backend of a real X server, with logind on a private bus.
class DisplayTabRandrTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createAndRemoveTheMonitor()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});

        FakeApp app;
        FakePlatform& fake = app.fake;
        FakeNotify& notify = *fake.notify;
        fake.platform.display = std::make_unique<RandrDisplay>(QDBusConnection::systemBus());
        AppState& state = app.start();
        DisplayTabView view(state);
        view.resize(288, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        PanelButton* preset1440 = &named<PanelButton>(view, "presetButton 1440p");
        PanelButton* preset1080 = &named<PanelButton>(view, "presetButton 1080p");
        LogReader log;

        // The screen cannot grow by a 2560x1440 display.
        QTest::mouseClick(preset1440, Qt::LeftButton);
        QTest::mouseClick(&named<PanelButton>(view, "createButton"), Qt::LeftButton);
        QCOMPARE(notify.posted,
                 (QList<Notification>{{"Stayvane Error", "Failed to create virtual display: "
                                                         "Failed to create virtual display."}}));
        QVERIFY(log.contains("[ERROR] Failed to create virtual display: Failed to create virtual display."));
        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QVERIFY(!state.reasons().isActive());
        notify.posted.clear();

        QTest::mouseClick(preset1080, Qt::LeftButton);
        QTest::mouseClick(&named<PanelButton>(view, "createButton"), Qt::LeftButton);

        QVERIFY(!state.reasons().isActive()); // the tab's own display keeps nothing awake
        // Notifications are spaced out: this one follows the error a moment later.
        QTRY_COMPARE(notify.posted,
                     (QList<Notification>{{"Stayvane", "Virtual display created: 1920x1080 @ 60Hz"}}));
        // A preset turns HiDPI on, which halves the reported millimetres.
        QCOMPARE(xrandrMonitors(),
                 (QStringList{"Stayvane Virtual Display 1920/300x1080/170+1920+0", bareScreenMonitor}));
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("3840x1080"));
        QTRY_VERIFY(named<QWidget>(view, "activeDisplaySection").isVisible());
        QCOMPARE(named<TextLabel>(view, "resolutionValue").text(), "1920x1080");
        QCOMPARE(named<TextLabel>(view, "refreshRateValue").text(), "60 Hz");
        const uint displayID = named<TextLabel>(view, "displayIDValue").text().toUInt();
        QVERIFY(displayID != 0);
        QCOMPARE(displayID, state.virtualDisplayService().displayID());

        QTest::mouseClick(&named<PanelButton>(view, "removeButton"), Qt::LeftButton);

        QVERIFY(!state.reasons().isActive());
        QCOMPARE(xrandrMonitors(), QStringList{bareScreenMonitor});
        QCOMPARE(xrandrFramebuffer(), QStringLiteral("1920x1080"));
        QVERIFY(waitForInhibitorCount(0));
        QTRY_VERIFY(named<QWidget>(view, "createDisplaySection").isVisible());
        QCOMPARE(notify.posted.size(), 1);
    }
};

QTEST_MAIN(DisplayTabRandrTest)
#include "test_display_tab_randr.moc"
