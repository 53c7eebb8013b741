// SPDX-License-Identifier: GPL-3.0-or-later
// The levels of the "Until the job is done" row, edited in the Awake tab.
#include "FakeApp.h"
#include "Named.h"
#include "services/MachineBusyWatcher.h"
#include "views/AwakeTabView.h"
#include "views/BusyLevelsEditor.h"
#include "views/CompactToggleStyle.h"
#include "views/OptionRow.h"

#include <QSpinBox>
#include <QTest>

using namespace stayvane;
using test::FakeApp;
using test::named;

namespace {

QJsonObject savedSettings(const FakeApp& app)
{
    QFile file(app.dir.filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

class BusyLevelsEditorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The defaults in the editor's units; each level changed is stored, applied to the row and
    // saved at once, 0 reading "Off".
    void editsEachLevel()
    {
        FakeApp app;
        AppState& state = app.start();
        BusyLevelsEditor editor(state);
        const auto box = [&](const char* name) { return editor.findChild<QSpinBox*>(QLatin1String(name)); };
        QSpinBox* network = box("busyNetworkRate");
        QSpinBox* disk = box("busyDiskRate");
        QSpinBox* processor = box("busyProcessorPercent");
        QSpinBox* quiet = box("busyQuietTime");
        QVERIFY(network && disk && processor && quiet);
        QCOMPARE((QList<QString>{network->text(), disk->text(), processor->text(), quiet->text()}),
                 (QList<QString>{"100 KB/s", "1 MB/s", "50 %", "5 min"}));

        network->setFocus();
        QTest::keyClick(network, Qt::Key_Up);
        disk->setValue(0);
        processor->setValue(80);
        quiet->setValue(1);
        QCOMPARE(disk->text(), QStringLiteral("Off"));
        const BusyThresholds expected{101 * 1024, 0, 80, std::chrono::minutes(1)};
        QCOMPARE(state.busyThresholds(), expected);
        QCOMPARE(state.machineBusyWatcher().thresholds(), expected);
        const QJsonObject saved = savedSettings(app);
        QCOMPARE(saved.value("busyNetworkRate").toInteger(), 101 * 1024);
        QCOMPARE(saved.value("busyDiskRate").toInteger(), 0);
        QCOMPARE(saved.value("busyProcessorPercent").toInteger(), 80);
        QCOMPARE(saved.value("busyQuietSeconds").toInteger(), 60);
        // The quiet time cannot be off: the row would never let go.
        QCOMPARE(quiet->minimum(), 1);
    }

    // Values set by hand between the editor's steps are shown rounded and kept as they are
    // while another level changes.
    void handSetValuesStayUntilTheirLevelChanges()
    {
        FakeApp app;
        app.store.setInteger(QStringLiteral("busyQuietSeconds"), 90);
        app.store.setInteger(QStringLiteral("busyNetworkRate"), 1500);
        AppState& state = app.start();
        BusyLevelsEditor editor(state);
        auto* quiet = editor.findChild<QSpinBox*>(QStringLiteral("busyQuietTime"));
        auto* network = editor.findChild<QSpinBox*>(QStringLiteral("busyNetworkRate"));
        auto* processor = editor.findChild<QSpinBox*>(QStringLiteral("busyProcessorPercent"));
        QCOMPARE(quiet->text(), QStringLiteral("2 min"));
        QCOMPARE(network->text(), QStringLiteral("1 KB/s"));
        processor->setValue(20);
        QCOMPARE(savedSettings(app).value("busyQuietSeconds").toInteger(), 90);
        QCOMPARE(savedSettings(app).value("busyNetworkRate").toInteger(), 1500);
        QCOMPARE(savedSettings(app).value("busyProcessorPercent").toInteger(), 20);
    }

    // In the Awake tab, under its row, and only while the row is on.
    void shownUnderTheRowWhileItIsOn()
    {
        FakeApp app;
        AppState& state = app.start();
        AwakeTabView tab(state);
        tab.show();
        auto& editor = named<BusyLevelsEditor>(tab, QStringLiteral("busyLevelsEditor"));
        auto& row = named<OptionRow>(tab, QStringLiteral("busyTriggerRow"));
        QTRY_VERIFY(!editor.isVisible());
        row.toggle().click();
        QTRY_VERIFY(editor.isVisible());
        QVERIFY(editor.geometry().top() >= row.geometry().bottom());
        row.toggle().click();
        QTRY_VERIFY(!editor.isVisible());
    }
};

QTEST_MAIN(BusyLevelsEditorTest)
#include "test_busy_levels_editor.moc"
