// SPDX-License-Identifier: GPL-3.0-or-later

// Every tab speaks of this system's own parts: each text that named a component of
// another platform is gone, and its Linux counterpart is shown in its place.
#include "FakeApp.h"
#include "core/AppState.h"
#include "services/AudioService.h"
#include "views/AudioTabView.h"
#include "views/AwakeTabView.h"
#include "views/DisplayTabView.h"
#include "views/SettingsTabView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Every text a tab holds, shown or not: labels, button titles and accessible names.
QStringList textsOf(const QWidget& tab)
{
    QStringList texts;
    // findChildren() searches all levels below the tab but leaves out the tab itself. A single
    // button can add both its title and its accessible name, and repeated texts do no harm,
    // because callers only ask whether some text contains a phrase.
    for (const QWidget* widget : tab.findChildren<QWidget*>()) {
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        texts << widget->accessibleName();
    }
    // Many widgets have no accessible name and give an empty string; dropping these keeps the
    // joined list in a failure message readable.
    texts.removeAll(QString());
    return texts;
}

} // namespace

// Each row builds one tab on a fresh FakeApp, collects its texts and makes two demands: no text
// contains the old phrase, and at least one contains the new. The tab is built but not shown, so a
// text counts even when its widget would be hidden.
class LinuxWordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsUseLinuxWords_data()
    {
        // The first column selects the view in the test body, where any value other than "awake",
        // "display" or "settings" leads to the audio tab.
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("now");
        QTest::newRow("system sleep") << "awake"
                                      << "Keep Mac from sleeping"
                                      << "Keep computer from sleeping";
        QTest::newRow("density") << "display"
                                 << "HiDPI (Retina)"
                                 << "HiDPI (2\u00d7 scale)";
        QTest::newRow("taskbar title") << "settings"
                                       << "Show in Dock"
                                       << "Show in Taskbar";
        QTest::newRow("taskbar subtitle") << "settings"
                                          << "Display app icon in Dock"
                                          << "Show a window in the taskbar";
        QTest::newRow("display backend") << "settings"
                                         << "CGVirtualDisplay API"
                                         << "Virtual Display Backend";
        QTest::newRow("combined sink") << "audio"
                                       << "Aggregate Device"
                                       << "Combined Sink";
        QTest::newRow("routing subtitle") << "audio"
                                          << "Output \u2192 Speaker + BlackHole"
                                          << "Output \u2192 Speaker + capture sink";
        QTest::newRow("capture sink card") << "audio"
                                           << "Audio Driver Required"
                                           << "Virtual Capture Sink Required";
        QTest::newRow("capture sink button") << "audio"
                                             << "Install BlackHole"
                                             << "Create Capture Sink";
        QTest::newRow("capture sink in the flow") << "audio"
                                                  << "BlackHole"
                                                  << "Stayvane Capture";
    }

    void tabsUseLinuxWords()
    {
        QFETCH(QString, tab);
        QFETCH(QString, before);
        QFETCH(QString, now);
        // Comes before the view, so that the view, which is given a reference to the app's state,
        // is destroyed first.
        FakeApp app;
        AppState& state = app.start();
        std::unique_ptr<QWidget> view;
        if (tab == QLatin1String("awake")) {
            view = std::make_unique<AwakeTabView>(state);
        } else if (tab == QLatin1String("display")) {
            view = std::make_unique<DisplayTabView>(state);
        } else if (tab == QLatin1String("settings")) {
            view = std::make_unique<SettingsTabView>(state);
        } else {
            // Routing through Stayvane's own sink, so every audio text is the routing one.
            app.fake.audio->addDevice(41, QStringLiteral("Speakers"), QStringLiteral("speakers"));
            // The speakers are present and set as default before routing starts, so there is an
            // output to route to.
            app.fake.audio->defaultDevice = 41;
            state.audioService().createCaptureSink();
            state.audioService().startRouting();
            // Stops the row here if routing did not start; otherwise the text checks would run
            // against a tab in a different state and fail with a misleading message.
            QVERIFY(state.audioService().isRouting());
            // Built after routing has started, so its texts reflect that state from the beginning
            // and no event loop turn is needed.
            view = std::make_unique<AudioTabView>(state);
        }
        const QStringList texts = textsOf(*view);
        // filter() is case-sensitive and matches parts of strings. On failure the message lists
        // just the offending texts, while the next check prints all of them, because there the
        // wanted one is absent.
        QVERIFY2(texts.filter(before).isEmpty(), qPrintable(texts.filter(before).join(" | ")));
        QVERIFY2(!texts.filter(now).isEmpty(), qPrintable(texts.join(" | ")));
    }
};

QTEST_MAIN(LinuxWordsTest)
#include "test_linux_words.moc"
