// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeDisplay.h"
#include "LogReader.h"
#include "services/VirtualDisplayService.h"

#include <QSignalSpy>
#include <QtTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const DisplayConfig fullHD{1920, 1080, 60.0, true};
const DisplayConfig quadHD{2560, 1440, 120.0, false};

} // namespace

class VirtualDisplayServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createPassesConfigAndDensityToPlatform_data()
    {
        QTest::addColumn<bool>("configHiDPI");
        QTest::addColumn<bool>("hiDPI");
        QTest::newRow("argument true, config false") << false << true;
        QTest::newRow("argument false, config true") << true << false;
    }
    void createPassesConfigAndDensityToPlatform()
    {
        QFETCH(bool, configHiDPI);
        QFETCH(bool, hiDPI);
        FakeDisplay platform;
        VirtualDisplayService service(platform);
        LogReader log;

        DisplayConfig config = quadHD;
        config.hiDPI = configHiDPI;
        QVERIFY(!service.createDisplay(config, hiDPI));

        const VirtualDisplayDescriptor& descriptor = platform.lastDescriptor;
        QCOMPARE(descriptor.name, QStringLiteral("Stayvane Virtual Display"));
        QCOMPARE(descriptor.maxPixelsWide, 2560u);
        QCOMPARE(descriptor.maxPixelsHigh, 1440u);
        QCOMPARE(descriptor.widthMillimeters, 600u);
        QCOMPARE(descriptor.heightMillimeters, 340u);
        QCOMPARE(descriptor.serialNum, 1u);
        QCOMPARE(descriptor.productID, 0xCAFEu);
        QCOMPARE(descriptor.vendorID, 0xBEEFu);
        QCOMPARE(platform.lastSettings.hiDPI, hiDPI);
        QCOMPARE(platform.lastSettings.modes.size(), size_t(1));
        QCOMPARE(platform.lastSettings.modes[0].width, 2560u);
        QCOMPARE(platform.lastSettings.modes[0].height, 1440u);
        QCOMPARE(platform.lastSettings.modes[0].refreshRate, 120.0);

        QVERIFY(service.isDisplayCreated());
        QCOMPARE(service.displayID(), 1001u);
        QCOMPARE(log.lines(),
                 QStringList{"[INFO] Virtual display created: 2560x1440 @ 120Hz, displayID=1001"});
    }

    void createReplacesExistingDisplay()
    {
        FakeDisplay platform;
        VirtualDisplayService service(platform);
        LogReader log;

        QVERIFY(!service.createDisplay(fullHD, false));
        QVERIFY(!service.createDisplay(quadHD, true));

        QCOMPARE(log.lines(),
                 (QStringList{"[INFO] Virtual display created: 1920x1080 @ 60Hz, displayID=1001",
                              "[INFO] Virtual display destroyed: displayID=1001",
                              "[INFO] Virtual display created: 2560x1440 @ 120Hz, displayID=1002"}));
        QCOMPARE(platform.calls, (QStringList{"create 1920x1080", "apply 1001", "remove 1001",
                                              "create 2560x1440", "apply 1002"}));
        QCOMPARE(platform.liveDisplays, 1);
        QCOMPARE(service.displayID(), 1002u);
    }

    // Every failure but a missing backend removes a display that existed before the call.
    void failuresLeaveNoDisplay_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<DisplayConfig>("config");
        QTest::addColumn<VirtualDisplayError>("error");
        QTest::addColumn<bool>("keepsPreviousDisplay");
        QTest::addColumn<QStringList>("callsAfterRemoval");
        QTest::newRow("no backend") << "unavailable" << fullHD << VirtualDisplayError::apiUnavailable << true
                                    << QStringList{};
        QTest::newRow("descriptor refused") << "create" << fullHD << VirtualDisplayError::creationFailed
                                            << false << QStringList{"create 1920x1080"};
        QTest::newRow("settings refused")
            << "apply" << fullHD << VirtualDisplayError::settingsApplyFailed << false
            << QStringList{"create 1920x1080", "apply 1002", "remove 1002"};
        QTest::newRow("zero width") << "" << DisplayConfig{0, 1080, 60.0, false}
                                    << VirtualDisplayError::creationFailed << false << QStringList{};
        QTest::newRow("negative height") << "" << DisplayConfig{1920, -1080, 60.0, false}
                                         << VirtualDisplayError::creationFailed << false << QStringList{};
        QTest::newRow("wider than 32 bits") << "" << DisplayConfig{qint64(1) << 32, 1080, 60.0, false}
                                            << VirtualDisplayError::creationFailed << false << QStringList{};
    }
    void failuresLeaveNoDisplay()
    {
        QFETCH(QString, fault);
        QFETCH(DisplayConfig, config);
        QFETCH(VirtualDisplayError, error);
        QFETCH(bool, keepsPreviousDisplay);
        QFETCH(QStringList, callsAfterRemoval);
        FakeDisplay platform;
        VirtualDisplayService service(platform);
        QVERIFY(!service.createDisplay(fullHD, false));
        platform.calls.clear();
        platform.available = fault != QLatin1String("unavailable");
        platform.createFails = fault == QLatin1String("create");
        platform.applyFails = fault == QLatin1String("apply");
        LogReader log;

        const auto result = service.createDisplay(config, false);
        QVERIFY(result);
        QCOMPARE(*result, error);

        if (keepsPreviousDisplay) {
            QVERIFY(service.isDisplayCreated());
            QCOMPARE(service.displayID(), 1001u);
            QCOMPARE(platform.liveDisplays, 1);
            QVERIFY(platform.calls.isEmpty());
            QVERIFY(log.lines().isEmpty());
            return;
        }
        QVERIFY(!service.isDisplayCreated());
        QCOMPARE(service.displayID(), 0u);
        QCOMPARE(platform.liveDisplays, 0);
        QCOMPARE(platform.calls, QStringList{"remove 1001"} + callsAfterRemoval);
        QCOMPARE(log.lines(), QStringList{"[INFO] Virtual display destroyed: displayID=1001"});
    }

    void errorDescriptions()
    {
        QCOMPARE(description(VirtualDisplayError::apiUnavailable),
                 QStringLiteral("No virtual display backend is available in this session."));
        QCOMPARE(description(VirtualDisplayError::creationFailed),
                 QStringLiteral("Failed to create virtual display."));
        QCOMPARE(description(VirtualDisplayError::settingsApplyFailed),
                 QStringLiteral("Failed to apply virtual display settings."));
    }

    void destroyWithoutDisplayDoesNothing()
    {
        FakeDisplay platform;
        VirtualDisplayService service(platform);
        QSignalSpy changes(&service, &ObservableObject::willChange);
        LogReader log;

        service.destroyDisplay();

        QVERIFY(platform.calls.isEmpty());
        QVERIFY(log.lines().isEmpty());
        QCOMPARE(changes.count(), 0);
    }

    void terminationBySystemArrivesOneTurnLater()
    {
        FakeDisplay platform;
        VirtualDisplayService service(platform);
        QVERIFY(!service.createDisplay(fullHD, false));
        LogReader log;

        platform.terminateCurrent();
        QVERIFY(service.isDisplayCreated());

        QTRY_VERIFY(!service.isDisplayCreated());
        QCOMPARE(service.displayID(), 0u);
        QCOMPARE(platform.liveDisplays, 0);
        QCOMPARE(log.lines(), QStringList{"[INFO] Virtual display terminated by system"});

        platform.calls.clear();
        service.destroyDisplay();
        QVERIFY(platform.calls.isEmpty());
        QCOMPARE(log.lines().size(), 1);
    }

    // A display the system makes asynchronously counts as created only once it is shown.
    void pendingDisplayIsCreatedWhenShown()
    {
        FakeDisplay platform;
        platform.makesPendingDisplays = true;
        VirtualDisplayService service(platform);
        LogReader log;

        QVERIFY(!service.createDisplay(fullHD, false));
        QVERIFY(service.isDisplayPending());
        QVERIFY(!service.isDisplayCreated());
        QCOMPARE(service.displayID(), 0u);
        QVERIFY(log.lines().isEmpty());

        platform.showCurrent();
        QTRY_VERIFY(service.isDisplayCreated());
        QVERIFY(!service.isDisplayPending());
        QCOMPARE(service.displayID(), 1001u);
        QCOMPARE(log.lines(),
                 QStringList{"[INFO] Virtual display created: " + fullHD.label() + ", displayID=1001"});
    }

    void pendingDisplayThatEndsOrIsDroppedLeavesNothing()
    {
        FakeDisplay platform;
        platform.makesPendingDisplays = true;
        VirtualDisplayService service(platform);
        LogReader log;

        QVERIFY(!service.createDisplay(fullHD, false));
        platform.terminateCurrent();
        QTRY_VERIFY(!service.isDisplayPending());
        QVERIFY(!service.isDisplayCreated());
        QCOMPARE(platform.liveDisplays, 0);

        QVERIFY(!service.createDisplay(quadHD, false));
        const auto readyHandler = platform.current->descriptor.readyHandler;
        service.destroyDisplay();
        QVERIFY(!service.isDisplayPending());
        QCOMPARE(platform.liveDisplays, 0);
        readyHandler();
        QCoreApplication::processEvents();
        QVERIFY(!service.isDisplayCreated());
        QCOMPARE(log.lines(),
                 (QStringList{"[ERROR] Virtual display creation failed: the system did not show it",
                              "[INFO] Virtual display creation cancelled"}));
    }

    // A display's end that is reported after it was replaced must not remove the new one,
    // and a report that outlives the service is dropped.
    void lateTerminationsAreIgnored()
    {
        FakeDisplay platform;
        auto service = std::make_unique<VirtualDisplayService>(platform);
        QVERIFY(!service->createDisplay(fullHD, false));
        const auto firstHandler = platform.current->descriptor.terminationHandler;
        platform.terminateCurrent();
        QVERIFY(!service->createDisplay(quadHD, false));
        LogReader log;

        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(service->isDisplayCreated());
        QCOMPARE(service->displayID(), 1002u);
        QVERIFY(log.lines().isEmpty());

        platform.terminateCurrent();
        service.reset();
        QCOMPARE(platform.liveDisplays, 0);
        firstHandler();
        QCoreApplication::processEvents();
        QVERIFY(log.lines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(VirtualDisplayServiceTest)
#include "test_virtual_display_service.moc"
