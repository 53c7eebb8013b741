// SPDX-License-Identifier: GPL-3.0-or-later

// The media trigger in the program: off until switched on in the Awake tab (and then
// remembered), keeping the machine awake while a player plays, named in the summary.
#include "FakeApp.h"
#include "Named.h"
#include "services/MediaPlaybackWatcher.h"
#include "services/SleepService.h"
#include "views/AwakeTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/OptionRow.h"
#include "views/TextLabel.h"

#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const MediaPlayer firefox{QStringLiteral("org.mpris.MediaPlayer2.firefox"), QStringLiteral("Firefox"), true,
                          false};

// The switch as the settings file has it.
std::optional<bool> savedTrigger(const FakeApp& app)
{
    return JsonSettingsStore(app.dir.filePath(QStringLiteral("settings.json")))
        .boolForKey(QStringLiteral("triggerMedia"));
}

} // namespace

class MediaTriggerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void switchedOnInTheAwakeTabItKeepsAwakeWhileAPlayerPlays()
    {
        FakeApp app;
        app.fake.media->current = {firefox};
        AppState& state = app.start();
        QVERIFY(!state.isTriggerEnabled(Trigger::media));
        QVERIFY(!app.fake.media->watching);
        QVERIFY(!state.reasons().isActive());

        AwakeTabView view(state);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        OptionRow& row = named<OptionRow>(view, "mediaTriggerRow");
        QCOMPARE(row.titleLabel().text(), QStringLiteral("While media is playing"));
        QVERIFY(!row.toggle().isOn());
        QTest::mouseClick(&row.toggle(), Qt::LeftButton);

        QVERIFY(app.fake.media->watching);
        QVERIFY(state.reasons().isActive());
        QVERIFY(state.sleepService().systemSleepStatus().state != InhibitorStatus::State::off);
        QCOMPARE(state.reasons().summary(), QStringLiteral("Active — Firefox is playing"));
        QTRY_VERIFY(row.toggle().isOn());
        QTRY_COMPARE(row.subtitleLabel().text(), QStringLiteral("Firefox is playing"));
        QCOMPARE(savedTrigger(app), std::optional(true));

        app.fake.media->setPlayers({{firefox.id, firefox.name, false, false}});
        QVERIFY(!state.reasons().isActive());
        QCOMPARE(state.reasons().summary(), QStringLiteral("Idle"));
        QTRY_COMPARE(row.subtitleLabel().text(), AwakeTabView::mediaTriggerSubtitle);
        QTRY_VERIFY(state.sleepService().systemSleepStatus().state == InhibitorStatus::State::off);

        QTest::mouseClick(&row.toggle(), Qt::LeftButton);
        QVERIFY(!app.fake.media->watching);
        QCOMPARE(savedTrigger(app), std::optional(false));
    }

    void aRememberedTriggerWatchesFromTheStart()
    {
        FakeApp app;
        app.store.setBool(QStringLiteral("triggerMedia"), true);
        app.fake.media->current = {firefox};
        AppState& state = app.start();
        QVERIFY(app.fake.media->watching);
        QVERIFY(state.reasons().isActive());
        QCOMPARE(state.reasons().summary(), QStringLiteral("Active — Firefox is playing"));
    }
};

QTEST_MAIN(MediaTriggerTest)
#include "test_media_trigger.moc"
