// SPDX-License-Identifier: GPL-3.0-or-later

// The Audio tab: on a fake audio layer for its states and actions, and on the real
// pulseaudio daemon of the session (sinks "Speakers" and "BlackHole 2ch") for the branch
// it shows when routing works or fails.
#include "FakeApp.h"
#include "Named.h"
#include "PulseServer.h"
#include "core/AppState.h"
#include "platform/audio/PulseAudio.h"
#include "services/AudioService.h"
#include "views/AudioTabView.h"
#include "views/CompactToggleStyle.h"
#include "views/HeaderCard.h"
#include "views/PanelButton.h"
#include "views/PopoverTab.h"
#include "views/PopoverView.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

constexpr uint32_t speakers = 41;
constexpr uint32_t blackHole = 42;

} // namespace

class AudioTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    std::unique_ptr<AudioTabView> m_view;

    AudioService& audio() const { return m_app->state->audioService(); }

    void open()
    {
        m_view = std::make_unique<AudioTabView>(m_app->start());
        m_view->resize(288, 420);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Lets the queued change notices reach the view.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // A picture of the tab to look at, kept only when STAYVANE_TEST_SHOTS names a folder.
    void saveShot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("STAYVANE_TEST_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(m_view->grab().save(QDir(folder).filePath(name + QStringLiteral(".png"))));
    }

    void click(QAbstractButton& button)
    {
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        settle();
    }

    // The view for the driver found or the one for no driver, whichever is shown.
    QWidget& shownView() const
    {
        QWidget& installed = named<QWidget>(*m_view, "driverInstalledView");
        return installed.isVisible() ? installed : named<QWidget>(*m_view, "driverNotInstalledView");
    }

    // "installed", "not installed", plus " on" or " off" for the switch while installed.
    QString shown() const
    {
        if (named<QWidget>(*m_view, "driverNotInstalledView").isVisible()) {
            return named<QWidget>(*m_view, "driverInstalledView").isVisible()
                       ? QStringLiteral("both")
                       : QStringLiteral("not installed");
        }
        return named<CompactToggleStyle>(*m_view, "routingSwitch").isOn() ? QStringLiteral("installed on")
                                                                          : QStringLiteral("installed off");
    }

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<FakeApp>();
        m_app->fake.audio->addDevice(speakers, QStringLiteral("Speakers"), QStringLiteral("speakers"));
        m_app->fake.audio->addDevice(blackHole, QStringLiteral("BlackHole 2ch"),
                                     QStringLiteral("blackhole_2ch"));
        m_app->fake.audio->defaultDevice = speakers;
    }

    void cleanup()
    {
        m_view.reset();
        m_app.reset();
        if (!PulseServer::sinkNames().contains(QStringLiteral("blackhole_2ch")))
            PulseServer::loadModule(QStringLiteral("module-null-sink"),
                                    QStringLiteral("sink_name=blackhole_2ch "
                                                   "sink_properties=\"device.description='BlackHole 2ch'\""));
        PulseServer::pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    void showsTheServiceState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("confirmation");
        QTest::newRow("off") << "off"
                             << "speaker.slash" << int(NamedColor::secondaryLabel) << "Audio Routing Off"
                             << "Enable to route audio to virtual mic" << false;
        QTest::newRow("routing") << "routing"
                                 << "speaker.wave.2.fill" << int(NamedColor::accent) << "Audio Routing Active"
                                 << "Output \u2192 Speaker + capture sink" << true;
    }

    void showsTheServiceState()
    {
        QFETCH(QString, state);
        QFETCH(QString, symbol);
        QFETCH(int, color);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, confirmation);
        open();
        if (state == QLatin1String("routing"))
            audio().startRouting();
        QTRY_COMPARE(shown(), state == QLatin1String("routing") ? "installed on" : "installed off");
        QTRY_COMPARE(named<HeaderCard>(*m_view, "routingCard").symbol().symbol(), symbol);
        QTRY_COMPARE(int(named<HeaderCard>(*m_view, "routingCard").symbol().color()), color);
        QTRY_COMPARE(named<HeaderCard>(*m_view, "routingCard").title(), title);
        QTRY_COMPARE(named<HeaderCard>(*m_view, "routingCard").subtitle(), subtitle);
        QTRY_COMPARE(named<QWidget>(*m_view, "routingConfirmation").isVisible(), confirmation);
        QCOMPARE(named<TextLabel>(*m_view, "routingConfirmationText").text(),
                 QStringLiteral("Audio is being routed through BlackHole 2ch"));
        QCOMPARE(named<TextLabel>(shownView(), "captureLabel").text(), QStringLiteral("BlackHole 2ch"));
        saveShot(QStringLiteral("audio_tab_") + state);
    }

    void switchStartsAndStopsRouting()
    {
        open();
        m_app->fake.audio->calls.clear();
        click(named<CompactToggleStyle>(*m_view, "routingSwitch"));
        QCOMPARE(m_app->fake.audio->calls.filter(QStringLiteral("create")).size(), 1);
        QVERIFY(audio().isRouting());
        QCOMPARE(shown(), QStringLiteral("installed on"));

        m_app->fake.audio->calls.clear();
        click(named<CompactToggleStyle>(*m_view, "routingSwitch"));
        QCOMPARE(m_app->fake.audio->calls.filter(QStringLiteral("destroy")).size(), 1);
        QCOMPARE(m_app->fake.audio->calls.filter(QStringLiteral("create")).size(), 0);
        QVERIFY(!audio().isRouting());
        QCOMPARE(shown(), QStringLiteral("installed off"));
    }

    void refusedRoutingPutsTheSwitchBack()
    {
        m_app->fake.audio->createStatus = -5;
        open();
        click(named<CompactToggleStyle>(*m_view, "routingSwitch"));
        QVERIFY(!audio().isRouting());
        QCOMPARE(shown(), QStringLiteral("installed off"));
    }

    void missingDriverOffersCreateAndRefresh()
    {
        m_app->fake.audio->devices.pop_back();
        open();
        QCOMPARE(shown(), QStringLiteral("not installed"));
        QCOMPARE(named<TextLabel>(shownView(), "captureLabel").text(), QStringLiteral("Capture Sink"));
        QVERIFY(named<PanelButton>(*m_view, "createCaptureSinkButton").isVisible());
        QVERIFY(named<PanelButton>(*m_view, "refreshButton").isVisible());
        QVERIFY(!named<CompactToggleStyle>(*m_view, "routingSwitch").isVisible());
        saveShot(QStringLiteral("audio_tab_missing"));

        m_app->fake.audio->calls.clear();
        click(named<PanelButton>(*m_view, "refreshButton"));
        QCOMPARE(m_app->fake.audio->calls.filter(QStringLiteral("list")).size(), 1);
        QCOMPARE(shown(), QStringLiteral("not installed"));

        // The sink created meanwhile is found without reopening the panel.
        m_app->fake.audio->addDevice(blackHole, QStringLiteral("BlackHole 2ch"),
                                     QStringLiteral("blackhole_2ch"));
        click(named<PanelButton>(*m_view, "refreshButton"));
        QCOMPARE(shown(), QStringLiteral("installed off"));
    }

    // Only Stayvane's own sink offers removal, and not while routing.
    void createsAndRemovesOurCaptureSink()
    {
        m_app->fake.audio->devices.pop_back();
        open();
        click(named<PanelButton>(*m_view, "createCaptureSinkButton"));
        QCOMPARE(shown(), QStringLiteral("installed off"));
        QCOMPARE(named<TextLabel>(shownView(), "captureLabel").text(), QStringLiteral("Stayvane Capture"));
        QVERIFY(named<PanelButton>(*m_view, "removeCaptureSinkButton").isVisible());
        QVERIFY(named<PanelButton>(*m_view, "removeCaptureSinkButton").isEnabled());

        click(named<CompactToggleStyle>(*m_view, "routingSwitch"));
        QCOMPARE(shown(), QStringLiteral("installed on"));
        QVERIFY(!named<PanelButton>(*m_view, "removeCaptureSinkButton").isEnabled());
        click(named<CompactToggleStyle>(*m_view, "routingSwitch"));

        click(named<PanelButton>(*m_view, "removeCaptureSinkButton"));
        QCOMPARE(shown(), QStringLiteral("not installed"));
        QCOMPARE(m_app->fake.audio->calls.filter(QStringLiteral("destroy capture")).size(), 1);
    }

    // In the panel itself, every part of the tab lies inside the panel's content area, with
    // the longest sink name there is (our own) and in every state.
    void fitsThePanel_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("no capture sink") << "missing";
        QTest::newRow("our sink, off") << "off";
        QTest::newRow("our sink, routing") << "routing";
        QTest::newRow("a hand-made sink, routing") << "hand-made routing";
    }
    void fitsThePanel()
    {
        QFETCH(QString, state);
        if (state != QLatin1String("hand-made routing"))
            m_app->fake.audio->devices.pop_back();
        PopoverView panel(m_app->start());
        panel.setSelectedTab(PopoverTab::audio);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        if (state == QLatin1String("off") || state == QLatin1String("routing"))
            audio().createCaptureSink();
        if (state.endsWith(QLatin1String("routing")))
            audio().startRouting();
        auto* tab = panel.findChild<AudioTabView*>(QStringLiteral("audioTabView"));
        QVERIFY(tab);
        QTRY_COMPARE(named<CompactToggleStyle>(*tab, "routingSwitch").isOn(),
                     state.endsWith(QLatin1String("routing")));
        QTRY_COMPARE(named<CompactToggleStyle>(*tab, "routingSwitch").animation().state(),
                     QAbstractAnimation::Stopped);
        settle();
        const QString folder = qEnvironmentVariable("STAYVANE_TEST_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(
                panel.grab().save(QDir(folder).filePath(QStringLiteral("audio_panel_%1.png").arg(state))));
        QWidget* viewport = panel.scrollArea().viewport();
        // The panel's margin on either side stays free.
        const int margin = tab->mapTo(viewport, QPoint(0, 0)).x();
        QList<QWidget*> parts = tab->findChildren<QWidget*>();
        parts << tab;
        for (QWidget* part : std::as_const(parts)) {
            if (!part->isVisibleTo(tab))
                continue;
            const QRect shown(part->mapTo(viewport, QPoint(0, 0)), part->size());
            QVERIFY2(
                shown.left() >= margin && shown.right() < viewport->width() - margin,
                qPrintable(QStringLiteral("%1 %2 at %3..%4 of %5")
                               .arg(QString::fromLatin1(part->metaObject()->className()), part->objectName())
                               .arg(shown.left())
                               .arg(shown.right())
                               .arg(viewport->width())));
        }
    }

    void handMadeSinkOffersNoRemoval()
    {
        open();
        QCOMPARE(shown(), QStringLiteral("installed off"));
        QVERIFY(!named<PanelButton>(*m_view, "removeCaptureSinkButton").isVisibleTo(m_view.get()));
    }

    // Through the workspace service, to the page on recording the sink, not installing.
    void helpButtonOpensTheHelpPage()
    {
        open();
        click(named<PanelButton>(shownView(), "helpButton"));
        const QStringList opened = m_app->fake.workspace->calls.filter(QStringLiteral("url "));
        QCOMPARE(opened.size(), 1);
        const QUrl url(opened[0].mid(4));
        QVERIFY(url.isLocalFile());
        QFile page(url.toLocalFile());
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(url.toString()));
        const QString text = QString::fromUtf8(page.readAll());
        for (const char* needle : {"stayvane_capture.monitor", "OBS", "Zoom", "parecord", "arecord",
                                   "Create Capture Sink", "pipewire-pulse"})
            QVERIFY2(text.contains(QLatin1String(needle)), needle);
        QVERIFY(!text.contains(QLatin1String("download"), Qt::CaseInsensitive));
    }

    void followsTheRealServer_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("afterSwitch");
        QTest::addColumn<QString>("defaultSink");
        QTest::newRow("routing") << ""
                                 << "installed off"
                                 << "installed on" << AudioService::aggregateDeviceUID;
        QTest::newRow("no capture sink") << "no driver"
                                         << "not installed"
                                         << ""
                                         << "speakers";
        QTest::newRow("no audio server") << "no server"
                                         << "not installed"
                                         << ""
                                         << "speakers";
        QTest::newRow("creation refused") << "driver gone"
                                          << "installed off"
                                          << "installed off"
                                          << "speakers";
    }

    void followsTheRealServer()
    {
        QFETCH(QString, situation);
        QFETCH(QString, before);
        QFETCH(QString, afterSwitch);
        QFETCH(QString, defaultSink);
        if (situation == QLatin1String("no driver"))
            PulseServer::unloadModuleOf(QStringLiteral("blackhole_2ch"));
        m_app->fake.platform.audio = std::make_unique<PulseAudio>(
            situation == QLatin1String("no server") ? QStringLiteral("unix:/nonexistent/native") : QString());
        open();
        QCOMPARE(shown(), before);
        if (situation == QLatin1String("driver gone"))
            PulseServer::unloadModuleOf(QStringLiteral("blackhole_2ch"));
        if (!afterSwitch.isEmpty()) {
            click(named<CompactToggleStyle>(*m_view, "routingSwitch"));
            QCOMPARE(shown(), afterSwitch);
        }
        // PipeWire takes a new default a moment after it said yes.
        QTRY_COMPARE(PulseServer::defaultSink(), defaultSink);
        if (audio().isRouting()) {
            click(named<CompactToggleStyle>(*m_view, "routingSwitch"));
            QCOMPARE(shown(), QStringLiteral("installed off"));
            QTRY_COMPARE(PulseServer::defaultSink(), QStringLiteral("speakers"));
        }
    }
};

QTEST_MAIN(AudioTabTest)
#include "test_audio_tab.moc"
