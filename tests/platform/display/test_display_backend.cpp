// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Platform.h"
#include "platform/display/EvdiDisplay.h"
#include "platform/display/RandrDisplay.h"

#include <QDBusConnection>
#include <QFile>
#include <QTest>

using namespace stayvane;

class DisplayBackendTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evdiWinsOnlyWhereItsModuleIsReady()
    {
        const bool evdiHere = EvdiDisplay::isUsableHere();
        if (!QFile::exists("/sys/module/evdi"))
            QVERIFY(!evdiHere);
        const auto display = createDisplayPlatform(QDBusConnection::systemBus());
        QVERIFY(display->isAvailable());
        if (evdiHere)
            QVERIFY(dynamic_cast<EvdiDisplay*>(display.get()));
        else
            QVERIFY(dynamic_cast<RandrDisplay*>(display.get()));
    }

    void noBackendWithoutEvdiOrAnXServer()
    {
        if (EvdiDisplay::isUsableHere())
            QSKIP("the evdi module is loaded on this machine");
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", "");
        const auto platform = createDisplayPlatform(QDBusConnection::systemBus());
        qputenv("DISPLAY", display);
        QVERIFY(!platform->isAvailable());
    }
};

QTEST_GUILESS_MAIN(DisplayBackendTest)
#include "test_display_backend.moc"
