// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "Named.h"
#include "StandInPath.h"
#include "core/AppState.h"
#include "platform/text/ByteRate.h"
#include "platform/timer/IntervalThread.h"
#include "platform/workspace/LinuxWorkspace.h"
#include "services/SleepService.h"
#include "services/SystemMonitorService.h"
#include "views/Card.h"
#include "views/MonitorTabView.h"
#include "views/QuickActionButton.h"
#include "views/ResourceBar.h"
#include "views/StatusRow.h"
#include "views/TextLabel.h"

#include <QTest>
#include <cmath>
#include <limits>
#include <memory>

using namespace stayvane;
using test::FakeApp;
using test::named;
using test::StandInPath;

Q_DECLARE_METATYPE(stayvane::NamedColor)

namespace {

// What a status row shows: "value" plus its colour.
QString shown(const StatusRow& row)
{
    return row.value() + QStringLiteral(" @") + QString::number(int(row.valueColor()));
}

QString shown(const QString& value, NamedColor color)
{
    return value + QStringLiteral(" @") + QString::number(int(color));
}

} // namespace

class MonitorTabTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    std::unique_ptr<MonitorTabView> m_view;

    void makeView()
    {
        m_view = std::make_unique<MonitorTabView>(m_app->start());
        m_view->resize(288, m_view->sizeHint().height());
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

private Q_SLOTS:
    void init() { m_app = std::make_unique<FakeApp>(); }
    void cleanup()
    {
        m_view.reset();
        m_app.reset();
    }

    void formatters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("uptime 59.9 s") << MonitorTabView::formatUptime(59.9) << "0h 0m";
        QTest::newRow("uptime 3600 s") << MonitorTabView::formatUptime(3600) << "1h 0m";
        QTest::newRow("uptime 86399 s") << MonitorTabView::formatUptime(86399) << "23h 59m";
        QTest::newRow("uptime 86400 s") << MonitorTabView::formatUptime(86400) << "1d 0h 0m";
        QTest::newRow("uptime 93784.7 s") << MonitorTabView::formatUptime(93784.7) << "1d 2h 3m";
        QTest::newRow("bytes 0") << MonitorTabView::formatBytes(0) << "0.00 GB";
        QTest::newRow("bytes 536870912") << MonitorTabView::formatBytes(536870912) << "0.50 GB";
        QTest::newRow("bytes 17179869184") << MonitorTabView::formatBytes(17179869184ull) << "16.00 GB";
        QTest::newRow("bytes 107374182399") << MonitorTabView::formatBytes(107374182399ull) << "100.00 GB";
        QTest::newRow("bytes 107374182400") << MonitorTabView::formatBytes(107374182400ull) << "100 GB";
        QTest::newRow("bytes 1000000000000") << MonitorTabView::formatBytes(1000000000000ull) << "931 GB";
        QTest::newRow("rate 0") << formatBytesPerSec(0) << "0 B/s";
        QTest::newRow("rate 1023") << formatBytesPerSec(1023) << "1023 B/s";
        QTest::newRow("rate 1024") << formatBytesPerSec(1024) << "1.0 KB/s";
        QTest::newRow("rate 1048575") << formatBytesPerSec(1048575) << "1024.0 KB/s";
        QTest::newRow("rate 1048576") << formatBytesPerSec(1048576) << "1.0 MB/s";
        QTest::newRow("rate 10737418240") << formatBytesPerSec(10737418240ull) << "10240.0 MB/s";
        QTest::newRow("thermal 0") << MonitorTabView::thermalLabel(0) << "Normal";
        QTest::newRow("thermal 1") << MonitorTabView::thermalLabel(1) << "Fair";
        QTest::newRow("thermal 2") << MonitorTabView::thermalLabel(2) << "Serious";
        QTest::newRow("thermal 3") << MonitorTabView::thermalLabel(3) << "Critical";
        QTest::newRow("thermal 4") << MonitorTabView::thermalLabel(4) << "Unknown";
        QTest::newRow("thermal -1") << MonitorTabView::thermalLabel(-1) << "Unknown";
        QTest::newRow("battery none") << MonitorTabView::batteryLabel(-1, true) << "N/A";
        QTest::newRow("battery 85 charging") << MonitorTabView::batteryLabel(85, true) << "85% (Charging)";
        QTest::newRow("battery 0 charging") << MonitorTabView::batteryLabel(0, true) << "0% (Charging)";
        QTest::newRow("battery 42") << MonitorTabView::batteryLabel(42, false) << "42%";
    }
    void formatters()
    {
        QFETCH(QString, text);
        QTEST(text, "expected");
    }

    // Thresholds are exact and "below" is strict.
    void colours_data()
    {
        QTest::addColumn<NamedColor>("color");
        QTest::addColumn<NamedColor>("expected");
        using C = NamedColor;
        using V = MonitorTabView;

        QTest::newRow("cpu 49.99") << V::cpuBarColor(49.99) << C::green;
        QTest::newRow("cpu 50") << V::cpuBarColor(50) << C::orange;
        QTest::newRow("cpu 79.99") << V::cpuBarColor(79.99) << C::orange;
        QTest::newRow("cpu 80") << V::cpuBarColor(80) << C::red;
        QTest::newRow("disk total 0") << V::diskBarColor(5, 0) << C::green;
        QTest::newRow("disk 69%") << V::diskBarColor(69, 100) << C::green;
        QTest::newRow("disk 70%") << V::diskBarColor(70, 100) << C::orange;
        QTest::newRow("disk 89%") << V::diskBarColor(89, 100) << C::orange;
        QTest::newRow("disk 90%") << V::diskBarColor(90, 100) << C::red;
        QTest::newRow("thermal 0") << V::thermalColor(0) << C::green;
        QTest::newRow("thermal 1") << V::thermalColor(1) << C::orange;
        QTest::newRow("thermal 2") << V::thermalColor(2) << C::red;
        QTest::newRow("thermal 3") << V::thermalColor(3) << C::red;
        QTest::newRow("thermal 7") << V::thermalColor(7) << C::secondaryLabel;
        QTest::newRow("battery none") << V::batteryColor(-1) << C::secondaryLabel;
        QTest::newRow("battery 0") << V::batteryColor(0) << C::red;
        QTest::newRow("battery 20") << V::batteryColor(20) << C::red;
        QTest::newRow("battery 21") << V::batteryColor(21) << C::orange;
        QTest::newRow("battery 50") << V::batteryColor(50) << C::orange;
        QTest::newRow("battery 51") << V::batteryColor(51) << C::green;
    }
    void colours()
    {
        QFETCH(NamedColor, color);
        QTEST(color, "expected");
    }

    void barFill_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("expected");

        QTest::newRow("half") << 0.5 << 100.0;
        QTest::newRow("full") << 1.0 << 200.0;
        QTest::newRow("above 1") << 1.37 << 200.0;
        QTest::newRow("negative") << -0.2 << 0.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 200.0;
    }
    void barFill()
    {
        QFETCH(double, ratio);
        QTEST(double(ResourceBar::fillWidth(200, ratio)), "expected");
    }

    void showsTheServicesFigures()
    {
        m_app->fake.sysInfo->uptime = 93784.7;
        m_app->fake.sysInfo->screens = 2;
        m_app->fake.sysInfo->memoryTotal = 0; // an unknown total draws an empty bar
        makeView();

        QCOMPARE(shown(named<StatusRow>(*m_view, "awakeProtectionRow")),
                 shown("Inactive", NamedColor::secondaryLabel));
        QCOMPARE(shown(named<StatusRow>(*m_view, "virtualDisplayRow")),
                 shown("None", NamedColor::secondaryLabel));
        QCOMPARE(shown(named<StatusRow>(*m_view, "audioRoutingRow")),
                 shown("Inactive", NamedColor::secondaryLabel));
        QCOMPARE(shown(named<StatusRow>(*m_view, "uptimeRow")), shown("1d 2h 3m", NamedColor::primaryLabel));
        QCOMPARE(shown(named<StatusRow>(*m_view, "displaysRow")), shown("2", NamedColor::primaryLabel));
        QCOMPARE(shown(named<StatusRow>(*m_view, "thermalRow")), shown("Normal", NamedColor::green));
        QCOMPARE(shown(named<StatusRow>(*m_view, "batteryRow")), shown("N/A", NamedColor::secondaryLabel));
        QCOMPARE(named<StatusRow>(*m_view, "batteryRow").iconColor(), NamedColor::secondaryLabel);
        QCOMPARE(named<ResourceBar>(*m_view, "cpuBar").value(), QStringLiteral("0.0%"));
        QCOMPARE(named<ResourceBar>(*m_view, "memoryBar").value(), QStringLiteral("4.00 GB / 0.00 GB"));
        QCOMPARE(named<ResourceBar>(*m_view, "memoryBar").fillWidth(), 0.0);
        QCOMPARE(named<ResourceBar>(*m_view, "memoryBar").barColor(), NamedColor::orange);
        QCOMPARE(named<ResourceBar>(*m_view, "diskBar").value(), QStringLiteral("300 GB / 500 GB"));
        QCOMPARE(named<ResourceBar>(*m_view, "diskBar").barColor(), NamedColor::green);
        QVERIFY(std::abs(named<ResourceBar>(*m_view, "diskBar").ratio() - 0.6) < 1e-9);
        QCOMPARE(named<TextLabel>(*m_view, "readRate").text(), QStringLiteral("0 B/s"));
        QCOMPARE(named<TextLabel>(*m_view, "writeRate").text(), QStringLiteral("0 B/s"));

        // Keep-awake switched on elsewhere shows here as soon as it is announced.
        m_app->state->sleepService().preventSleep();
        QTRY_COMPARE(shown(named<StatusRow>(*m_view, "awakeProtectionRow")),
                     shown("Active", NamedColor::green));

        // Refresh takes a sample at once and the view follows.
        m_app->fake.sysInfo->thermalState = ThermalState::critical;
        m_app->fake.sysInfo->powerStatus = 0;
        m_app->fake.sysInfo->power = {85, true};
        m_app->fake.sysInfo->cpu = {850, 0, 150, 0};
        m_app->fake.sysInfo->diskRead = 3 * 1024;
        m_app->fake.sysInfo->diskWritten = 3ull * 5 * 1048576;
        m_app->fake.sysInfo->diskFree = 25ull << 30;
        QTest::mouseClick(&named<QuickActionButton>(*m_view, "refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(shown(named<StatusRow>(*m_view, "thermalRow")), shown("Critical", NamedColor::red));
        QCOMPARE(named<StatusRow>(*m_view, "thermalRow").iconColor(), NamedColor::red);
        QCOMPARE(shown(named<StatusRow>(*m_view, "batteryRow")), shown("85% (Charging)", NamedColor::green));
        QCOMPARE(named<ResourceBar>(*m_view, "cpuBar").value(), QStringLiteral("85.0%"));
        QCOMPARE(named<ResourceBar>(*m_view, "cpuBar").barColor(), NamedColor::red);
        QVERIFY(std::abs(named<ResourceBar>(*m_view, "cpuBar").fillWidth() -
                         0.85 * named<ResourceBar>(*m_view, "cpuBar").width()) < 1.0);
        QCOMPARE(named<ResourceBar>(*m_view, "diskBar").barColor(), NamedColor::red);
        QCOMPARE(named<TextLabel>(*m_view, "readRate").text(), QStringLiteral("1.0 KB/s"));
        QCOMPARE(named<TextLabel>(*m_view, "writeRate").text(), QStringLiteral("5.0 MB/s"));
    }

    // The monitor samples while the tab is on screen, and only then.
    void watchesTheMonitorWhileVisible()
    {
        makeView();
        SystemMonitorService& monitor = m_app->state->systemMonitorService();
        QVERIFY(monitor.isWatched());
        m_view->hide();
        QVERIFY(!monitor.isWatched());

        // Shown again, it shows a fresh sample at once.
        m_app->fake.sysInfo->uptime = 7200;
        m_view->show();
        QVERIFY(monitor.isWatched());
        QCOMPARE(shown(named<StatusRow>(*m_view, "uptimeRow")), shown("2h 0m", NamedColor::primaryLabel));

        m_view.reset();
        QVERIFY(!monitor.isWatched());
    }

    // Activity and System Info start the desktop's tools; with none installed they do
    // nothing at all.
    void quickActionsStartTools_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("GNOME") << QStringList{"gnome-system-monitor", "gnome-control-center"}
                               << QStringList{"gnome-control-center info-overview", "gnome-system-monitor"};
        QTest::newRow("KDE") << QStringList{"plasma-systemmonitor", "kinfocenter"}
                             << QStringList{"kinfocenter", "plasma-systemmonitor"};
        QTest::newRow("none installed") << QStringList{} << QStringList{};
    }
    void quickActionsStartTools()
    {
        QFETCH(QStringList, installed);
        StandInPath path;
        for (const QString& name : installed)
            path.install(name);
        m_app->fake.platform.workspace = std::make_unique<LinuxWorkspace>();
        makeView();

        QTest::mouseClick(&named<QuickActionButton>(*m_view, "activityButton"), Qt::LeftButton);
        QTest::mouseClick(&named<QuickActionButton>(*m_view, "systemInfoButton"), Qt::LeftButton);
        QFETCH(QStringList, expected);
        if (expected.isEmpty()) {
            // A tool installed now and started by a later click is the marker: once it
            // ran, the clicks before it have had every chance to start something.
            path.install(QStringLiteral("gnome-system-monitor"));
            QTest::mouseClick(&named<QuickActionButton>(*m_view, "activityButton"), Qt::LeftButton);
            expected = QStringList{QStringLiteral("gnome-system-monitor")};
        }
        QTRY_COMPARE(path.started(), expected);
    }

    void layout()
    {
        makeView();
        QStringList captions;
        for (const TextLabel* label : m_view->findChildren<TextLabel*>()) {
            if (label->contentsMargins().left() == 4) // only captions are inset
                captions << label->text();
        }
        QCOMPARE(captions, (QStringList{"Stayvane Status", "Sleep Inhibitors", "System Info",
                                        "Resource Usage", "Quick Actions", "Sleep Check"}));

        // The four buttons share the card's width equally and reach its edges.
        const QWidget* card = named<QuickActionButton>(*m_view, "refreshButton").parentWidget();
        const QList<QuickActionButton*> buttons{&named<QuickActionButton>(*m_view, "refreshButton"),
                                                &named<QuickActionButton>(*m_view, "activityButton"),
                                                &named<QuickActionButton>(*m_view, "systemInfoButton"),
                                                &named<QuickActionButton>(*m_view, "checkButton")};
        QCOMPARE(buttons.first()->x(), 0);
        QCOMPARE(buttons.last()->geometry().right(), card->width() - 1);
        for (const QuickActionButton* button : buttons)
            QVERIFY(std::abs(button->width() - card->width() / 4) <= 1);
    }

    // Check shows the sleep check's lines once the inhibitor lists have answered.
    void checkSaysWhatHolds()
    {
        m_app->fake.inhibitors->setInhibitors(
            {{"logind", "Firefox", "playing video", "sleep:idle", "block", 7, false}});
        makeView();
        const auto* report = m_view->findChild<TextLabel*>("sleepCheckReport");
        QVERIFY(report);
        QVERIFY(!report->isVisible());
        QTest::mouseClick(&named<QuickActionButton>(*m_view, "checkButton"), Qt::LeftButton);
        QVERIFY(report->isVisible());
        QTRY_VERIFY(report->text().startsWith("Keep-awake is off"));
        QVERIFY(report->text().contains("Also blocking sleep: Firefox (logind, sleep:idle): playing video"));
    }
};

QTEST_MAIN(MonitorTabTest)
#include "test_monitor_tab.moc"
