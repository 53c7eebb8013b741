// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"
#include "FakeApp.h"
#include "LogReader.h"
#include "Named.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/SleepService.h"
#include "services/VirtualDisplayService.h"
#include "views/CompactToggleStyle.h"
#include "views/DisplayTabView.h"
#include "views/HeaderCard.h"
#include "views/PanelButton.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

using Notification = QPair<QString, QString>;
const QStringList presets{"1080p", "1440p", "4K"};

// Pixels darker than any part of a filled button's drawing.
int darkPixels(QWidget& widget)
{
    // grab() renders the widget into a pixmap, children included, so the count covers the button's
    // text and symbol as well as its background.
    const QImage image = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray weighs red, green and blue into one value from 0 to 255. Black lettering gives
            // about 0 and is counted, white gives 255 and is not, so a total of 0 means that no
            // dark text was drawn.
            if (qGray(image.pixel(x, y)) < 60)
                ++count;
        }
    }
    return count;
}

} // namespace

class DisplayTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    // Owned by the fixture: made by showView(), deleted by cleanup(). A test calls showView() at
    // most once, since a second call would overwrite the pointer without deleting the first view.
    DisplayTabView* m_view = nullptr;

    void showView()
    {
        m_view = new DisplayTabView(*m_app->state);
        m_view->resize(288, 400);
        m_view->show();
        // On failure QVERIFY returns from this helper alone; the failure is recorded, and the
        // calling test goes on with m_view already set.
        QVERIFY(QTest::qWaitForWindowExposed(m_view));
    }

    // The configuration as a fresh start reads it back from the settings file.
    DisplayConfig savedConfig() const
    {
        FakeApp app(m_app->store.filePath());
        AppState& state = app.start();
        return state.displayConfig();
    }

    PanelButton& presetButton(const QString& name) const
    {
        return named<PanelButton>(*m_view, "presetButton " + name);
    }

    // "1080p 1440p 4K" tinted a (accent) or s (secondary): "sas".
    QString presetTints() const
    {
        QString tints;
        for (const QString& preset : presets)
            tints += presetButton(preset).tint() == NamedColor::accent ? 'a' : 's';
        return tints;
    }

    // The preset whose button shows it as chosen; none for a configuration of no preset.
    QString selectedPreset() const
    {
        for (const QString& preset : presets) {
            if (presetButton(preset).tint() == NamedColor::accent)
                return preset;
        }
        return {};
    }

    // The Active Display card: resolution, refresh rate, and the display's name or identifier.
    QStringList infoValues() const
    {
        return {named<TextLabel>(*m_view, "resolutionValue").text(),
                named<TextLabel>(*m_view, "refreshRateValue").text(),
                named<TextLabel>(*m_view, "displayIDValue").text()};
    }

    void choose(QComboBox& picker, int index)
    {
        // QComboBox emits activated() when a user picks an item, not when setCurrentIndex() is
        // called, so the signal is sent by hand. The index is set first, so that a slot reading
        // the picker sees the same choice as the signal's argument.
        picker.setCurrentIndex(index);
        Q_EMIT picker.activated(index);
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init() before every test function and every data row, so no configuration,
        // recorded call or notification carries over from one row to the next.
        m_app = std::make_unique<FakeApp>();
        m_app->start();
    }

    void cleanup()
    {
        // The view was built on a reference to the state inside m_app, so it has to go first.
        // Setting the pointer to null keeps the next cleanup() from deleting it twice if a test
        // ends before showView().
        delete m_view;
        m_view = nullptr;
        m_app.reset();
    }

    void listsOfferedByTheTab()
    {
        QStringList presets;
        for (const DisplayPreset& preset : DisplayConfig::presets())
            presets << QString("%1 %2").arg(preset.name, preset.config.label());
        QCOMPARE(presets,
                 (QStringList{"1080p 1920x1080 @ 60Hz", "1440p 2560x1440 @ 60Hz", "4K 3840x2160 @ 60Hz"}));
        for (const DisplayPreset& preset : DisplayConfig::presets())
            QVERIFY(preset.config.hiDPI);
        QCOMPARE(QList<double>(DisplayConfig::refreshRates().begin(), DisplayConfig::refreshRates().end()),
                 (QList<double>{30.0, 60.0, 120.0}));

        showView();
        QStringList items;
        for (int i = 0; i < named<QComboBox>(*m_view, "resolutionPicker").count(); ++i)
            items << named<QComboBox>(*m_view, "resolutionPicker").itemText(i);
        QCOMPARE(items, (QStringList{"1080p (1920x1080)", "1440p (2560x1440)", "4K (3840x2160)"}));
        items.clear();
        for (int i = 0; i < named<QComboBox>(*m_view, "refreshRatePicker").count(); ++i)
            items << named<QComboBox>(*m_view, "refreshRatePicker").itemText(i);
        QCOMPARE(items, (QStringList{"30 Hz", "60 Hz", "120 Hz"}));
    }

    void showingMatchesThePresetToTheSavedSize_data()
    {
        QTest::addColumn<DisplayConfig>("saved");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("resolutionItem");
        QTest::addColumn<QString>("tints");
        QTest::addColumn<QString>("rateItem");

        // HiDPI is off and the rate is 120 Hz, while the 1440p preset has HiDPI on and 60 Hz. The
        // row still expects 1440p, so width and height alone decide the match.
        QTest::newRow("1440p at 120 Hz") << DisplayConfig{2560, 1440, 120.0, false} << "1440p"
                                         << "1440p (2560x1440)"
                                         << "sas"
                                         << "120 Hz";
        QTest::newRow("4K at 30 Hz") << DisplayConfig{3840, 2160, 30.0, true} << "4K"
                                     << "4K (3840x2160)"
                                     << "ssa"
                                     << "30 Hz";
        // 1280x800 equals no preset, so the selection falls back to the first one, 1080p. The
        // saved size must stay 1280x800 all the same, which the test body checks after showing.
        QTest::newRow("no preset of that size") << DisplayConfig{1280, 800, 60.0, true} << "1080p"
                                                << "1080p (1920x1080)"
                                                << "ass"
                                                << "60 Hz";
        // A rate that is not offered leaves the rate picker without a choice.
        QTest::newRow("rate not offered") << DisplayConfig{1920, 1080, 59.94, true} << "1080p"
                                          << "1080p (1920x1080)"
                                          << "ass" << QString();
    }

    void showingMatchesThePresetToTheSavedSize()
    {
        QFETCH(DisplayConfig, saved);
        QFETCH(QString, preset);
        QFETCH(QString, resolutionItem);
        QFETCH(QString, tints);
        QFETCH(QString, rateItem);

        m_app->state->setDisplayConfig(saved);
        showView();

        QCOMPARE(selectedPreset(), preset);
        QCOMPARE(named<QComboBox>(*m_view, "resolutionPicker").currentText(), resolutionItem);
        QCOMPARE(presetTints(), tints);
        QCOMPARE(named<QComboBox>(*m_view, "refreshRatePicker").currentText(), rateItem);
        QCOMPARE(named<QComboBox>(*m_view, "refreshRatePicker").currentIndex() < 0, rateItem.isEmpty());
        QCOMPARE(named<CompactToggleStyle>(*m_view, "hiDPISwitch").isOn(), saved.hiDPI);
        // Showing never changes the configuration.
        QCOMPARE(m_app->state->displayConfig(), saved);
        QCOMPARE(savedConfig(), saved);
    }

    void selectionIsMatchedAgainEachTimeTheTabIsShown()
    {
        showView();
        QCOMPARE(selectedPreset(), QString("1080p"));
        m_view->hide();
        m_app->state->setDisplayConfig({2560, 1440, 60.0, true});
        m_view->show();
        QCOMPARE(selectedPreset(), QString("1440p"));
        QTRY_COMPARE(presetTints(), QString("sas"));
    }

    void applyingAPresetSetsSizeAndHiDPIButKeepsTheRate_data()
    {
        QTest::addColumn<bool>("byPicker");
        QTest::newRow("preset button") << false;
        QTest::newRow("resolution picker") << true;
    }

    void applyingAPresetSetsSizeAndHiDPIButKeepsTheRate()
    {
        QFETCH(bool, byPicker);
        m_app->state->setDisplayConfig({1920, 1080, 30.0, false});
        showView();

        if (byPicker)
            choose(named<QComboBox>(*m_view, "resolutionPicker"), 2);
        else
            QTest::mouseClick(&presetButton("4K"), Qt::LeftButton);

        const DisplayConfig expected{3840, 2160, 30.0, true};
        QCOMPARE(m_app->state->displayConfig(), expected);
        QCOMPARE(savedConfig(), expected);
        QCOMPARE(selectedPreset(), QString("4K"));
        QTRY_COMPARE(presetTints(), QString("ssa"));
        QCOMPARE(named<QComboBox>(*m_view, "resolutionPicker").currentText(), QString("4K (3840x2160)"));
        QTRY_VERIFY(named<CompactToggleStyle>(*m_view, "hiDPISwitch").isOn());
        QCOMPARE(named<QComboBox>(*m_view, "refreshRatePicker").currentText(), QString("30 Hz"));
    }

    void pressingTheChosenPresetSavesAgain()
    {
        m_app->state->setDisplayConfig({1920, 1080, 60.0, false});
        showView();
        // 1080p is already selected, so a press could be taken for no change. With the file
        // removed, its return proves that the press saved again, and the HiDPI value going from
        // false to true proves that the preset was applied.
        QVERIFY(QFile::remove(m_app->store.filePath()));
        QTest::mouseClick(&presetButton("1080p"), Qt::LeftButton);
        QVERIFY(QFile::exists(m_app->store.filePath()));
        QCOMPARE(savedConfig(), (DisplayConfig{1920, 1080, 60.0, true}));
    }

    void rateAndHiDPIWriteTheConfigurationDirectly()
    {
        m_app->state->setDisplayConfig({1280, 800, 60.0, true});
        showView();

        choose(named<QComboBox>(*m_view, "refreshRatePicker"), 2);
        QCOMPARE(m_app->state->displayConfig(), (DisplayConfig{1280, 800, 120.0, true}));
        QTest::mouseClick(&named<CompactToggleStyle>(*m_view, "hiDPISwitch"), Qt::LeftButton);
        QCOMPARE(m_app->state->displayConfig(), (DisplayConfig{1280, 800, 120.0, false}));
        QCOMPARE(savedConfig(), (DisplayConfig{1280, 800, 120.0, false}));
        QTRY_VERIFY(!named<CompactToggleStyle>(*m_view, "hiDPISwitch").isOn());
        // Neither touches the preset selection.
        QCOMPARE(selectedPreset(), QString("1080p"));
    }

    void createShowsTheDisplayAndNotifies()
    {
        m_app->state->setDisplayConfig({1920, 1080, 60.0, false});
        showView();
        QVERIFY(named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QVERIFY(!named<QWidget>(*m_view, "activeDisplaySection").isVisible());
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").title(), QString("No Virtual Display"));
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").subtitle(),
                 QString("Extends to the right of your main display"));
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").symbol().symbol(), QString("display"));
        m_app->fake.power->calls.clear();
        LogReader log;

        QTest::mouseClick(&named<PanelButton>(*m_view, "createButton"), Qt::LeftButton);

        // The tab's own display keeps nothing awake.
        QVERIFY(!m_app->state->reasons().isActive());
        QCOMPARE(m_app->fake.display->calls, (QStringList{"create 1920x1080", "apply 1001"}));
        QCOMPARE(m_app->fake.display->lastSettings.hiDPI, false);
        QCOMPARE(m_app->fake.notify->posted,
                 (QList<Notification>{{"Stayvane", "Virtual display created: 1920x1080 @ 60Hz"}}));
        QVERIFY(log.contains("[INFO] Virtual display created: 1920x1080 @ 60Hz, displayID=1001"));
        // The keep-awake measures are left alone.
        QCOMPARE(m_app->fake.power->calls, QStringList());
        QVERIFY(!m_app->state->sleepService().preventSystemSleep());

        QTRY_VERIFY(named<QWidget>(*m_view, "activeDisplaySection").isVisible());
        QVERIFY(!named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").title(), QString("Virtual Display Active"));
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").subtitle(), QString("1920x1080 @ 60Hz"));
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").symbol().symbol(), QString("display.2"));
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").symbol().color(), NamedColor::accent);
        QCOMPARE(infoValues(), (QStringList{"1920x1080", "60 Hz", "1001"}));
        // Still inactive once the notices have gone round.
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(!m_app->state->reasons().isActive());

        // The system ending the display brings the create section back.
        m_app->fake.display->terminateCurrent();
        QTRY_VERIFY(named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").title(), QString("No Virtual Display"));
    }

    // "Add when keeping awake" decides whether the user's activation brings a display; it is
    // off in a new settings file.
    void activationSwitchDecidesTheDisplay()
    {
        showView();
        auto* add = m_view->findChild<CompactToggleStyle*>("activationDisplaySwitch");
        QVERIFY(add);
        QVERIFY(add->isVisible());
        QVERIFY(!add->isOn());
        m_app->state->activate();
        QVERIFY(m_app->state->reasons().isActive());
        QVERIFY(!m_app->state->virtualDisplayService().isDisplayCreated());
        m_app->state->deactivate();

        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(m_app->state->virtualDisplayOnActivation());
        QCOMPARE(m_app->store.boolForKey(QStringLiteral("virtualDisplayOnActivation")), std::optional(true));
        QTRY_VERIFY(add->isOn());
    }

    void sectionFollowsActivation()
    {
        showView();
        m_app->state->setVirtualDisplayOnActivation(true);
        m_app->state->activate();
        QTRY_VERIFY(named<QWidget>(*m_view, "activeDisplaySection").isVisible());
        QCOMPARE(infoValues(), (QStringList{"1920x1080", "60 Hz", "1001"}));
        m_app->state->deactivate();
        QTRY_VERIFY(named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QVERIFY(!named<QWidget>(*m_view, "activeDisplaySection").isVisible());
    }

    void displayIsNamedAsTheDesktopNamesIt_data()
    {
        QTest::addColumn<QString>("systemName");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("named by the desktop") << "Meta-1"
                                              << "Display"
                                              << "Meta-1";
        QTest::newRow("identifier only") << ""
                                         << "Display ID"
                                         << "1001";
    }

    void displayIsNamedAsTheDesktopNamesIt()
    {
        QFETCH(QString, systemName);
        QFETCH(QString, label);
        QFETCH(QString, value);
        m_app->fake.display->systemName = systemName;
        showView();
        QTest::mouseClick(&named<PanelButton>(*m_view, "createButton"), Qt::LeftButton);
        QTRY_VERIFY(named<QWidget>(*m_view, "activeDisplaySection").isVisible());
        auto* name = m_view->findChild<QLabel*>("displayIDLabel");
        QVERIFY(name);
        QCOMPARE(name->text(), label);
        QCOMPARE(infoValues().value(2), value);
        QCOMPARE(m_app->state->virtualDisplayService().systemName(), systemName);

        QTest::mouseClick(&named<PanelButton>(*m_view, "removeButton"), Qt::LeftButton);
        QTRY_VERIFY(named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QVERIFY(m_app->state->virtualDisplayService().systemName().isEmpty());
    }

    void createFailureIsLoggedAndNotified_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("description");
        QTest::newRow("creation") << "create"
                                  << "Failed to create virtual display.";
        QTest::newRow("settings") << "apply"
                                  << "Failed to apply virtual display settings.";
    }

    void createFailureIsLoggedAndNotified()
    {
        QFETCH(QString, failure);
        QFETCH(QString, description);
        m_app->fake.display->createFails = failure == "create";
        m_app->fake.display->applyFails = failure == "apply";
        showView();
        LogReader log;

        QTest::mouseClick(&named<PanelButton>(*m_view, "createButton"), Qt::LeftButton);

        const QString message = "Failed to create virtual display: " + description;
        QCOMPARE(log.lines().filter("[ERROR]"), QStringList{"[ERROR] " + message});
        QCOMPARE(m_app->fake.notify->posted, (QList<Notification>{{"Stayvane Error", message}}));
        QVERIFY(!m_app->state->reasons().isActive());
        QCOMPARE(m_app->fake.display->liveDisplays, 0);
        QVERIFY(test::waitForEventLoopTurns());
        QVERIFY(named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QCOMPARE(named<HeaderCard>(*m_view, "statusCard").title(), QString("No Virtual Display"));
    }

    // Where no display can be made the tab says why, as the backend learnt it, in place of
    // a button that could only fail; the button is back once the backend can make one.
    void unavailableBackendSaysWhyInPlaceOfTheButton()
    {
        m_app->fake.display->available = false;
        m_app->fake.display->reason = "KWin refuses virtual outputs: Could not find output";
        showView();
        auto* note = m_view->findChild<QLabel*>("displayUnavailableNote");
        QVERIFY(note);
        QVERIFY(note->isVisible());
        QVERIFY(!named<PanelButton>(*m_view, "createButton").isVisible());
        QCOMPARE(
            note->text(),
            QString(
                "No virtual display can be made here: KWin refuses virtual outputs: Could not find output"));

        m_app->fake.display->setAvailable(true);
        QTRY_VERIFY(named<PanelButton>(*m_view, "createButton").isVisible());
        QVERIFY(!note->isVisible());

        m_app->fake.display->setAvailable(false, "waiting for KWin to list its interfaces");
        QTRY_VERIFY(note->isVisible());
        QVERIFY(!named<PanelButton>(*m_view, "createButton").isVisible());
        QCOMPARE(note->text(),
                 QString("No virtual display can be made here: waiting for KWin to list its interfaces"));
    }

    // Both wide buttons are filled; their text is white like their symbol, also for the
    // button that was hidden when the tab was built.
    void filledButtonsDrawTheirLabelInWhite()
    {
        showView();
        QCOMPARE(darkPixels(named<PanelButton>(*m_view, "createButton")), 0);
        QTest::mouseClick(&named<PanelButton>(*m_view, "createButton"), Qt::LeftButton);
        QTRY_VERIFY(named<PanelButton>(*m_view, "removeButton").isVisible());
        QCOMPARE(darkPixels(named<PanelButton>(*m_view, "removeButton")), 0);
    }

    void removeLeavesKeepAwakeAsItIs_data()
    {
        QTest::addColumn<bool>("keptAwake");
        QTest::newRow("nothing else runs") << false;
        QTest::newRow("keep-awake runs") << true;
    }

    void removeLeavesKeepAwakeAsItIs()
    {
        QFETCH(bool, keptAwake);
        showView();
        if (keptAwake) {
            m_app->state->activate();
            QTRY_COMPARE(m_app->fake.notify->posted.size(), 1);
        }
        QTest::mouseClick(&named<PanelButton>(*m_view, "createButton"), Qt::LeftButton);
        QTRY_VERIFY(named<QWidget>(*m_view, "activeDisplaySection").isVisible());
        m_app->fake.notify->posted.clear();

        QTest::mouseClick(&named<PanelButton>(*m_view, "removeButton"), Qt::LeftButton);

        QCOMPARE(m_app->fake.display->liveDisplays, 0);
        QVERIFY(!m_app->state->virtualDisplayService().isDisplayCreated());
        QCOMPARE(m_app->state->reasons().isActive(), keptAwake);
        QCOMPARE(m_app->fake.notify->posted, QList<Notification>());
        QTRY_VERIFY(named<QWidget>(*m_view, "createDisplaySection").isVisible());
        QVERIFY(test::waitForEventLoopTurns());
        QCOMPARE(m_app->state->reasons().isActive(), keptAwake);
        QCOMPARE(m_app->state->sleepService().preventSystemSleep(), keptAwake);
    }
};

// Supplies main() with a QApplication, which widgets need. The class is declared in a source file,
// so the moc code for its Q_OBJECT macro is included right after this.
QTEST_MAIN(DisplayTabTest)
#include "test_display_tab.moc"
