// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/Edid.h"

#include <QTest>
#include <limits>

using namespace stayvane;

namespace {

const EdidIdentity identity{"Stayvane Virtual Display", 0xBEEF, 0xCAFE, 1, 600, 340};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int value : values)
        result.append(static_cast<char>(value));
    return result;
}

} // namespace

class EdidTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeBlockFor1080p60()
    {
        const auto timing = reducedBlankingTiming(1920, 1080, 60.0);
        QVERIFY(timing);
        const QByteArray edid = buildEdid(identity, *timing);
        const QByteArray expected = bytes({
            0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, // header
            0xbe, 0xef, 0xfe, 0xca, 0x01, 0x00, 0x00, 0x00, // vendor, product, serial
            0x00, 0x24, 0x01, 0x04,                         // week, year 2026, EDID 1.4
            0xa5, 0x3c, 0x22, 0x78, 0x06,                   // digital input, 60 x 34 cm, gamma, features
            0xee, 0x91, 0xa3, 0x54, 0x4c, 0x99, 0x26, 0x0f, 0x50, 0x54, // sRGB chromaticity
            0x00, 0x00, 0x00,                                           // no established timings
            0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
            // detailed timing: 138.65 MHz, 1920+160 x 1080+31, porches 48/32 and 3/5, 600 x 340 mm
            0x29, 0x36, 0x80, 0xa0, 0x70, 0x38, 0x1f, 0x40, 0x30, 0x20, 0x35, 0x00, 0x58, 0x54, 0x21, 0x00,
            0x00, 0x1a,
            // monitor name "Stayvane Virt"
            0x00, 0x00, 0x00, 0xfc, 0x00, 'S', 't', 'a', 'y', 'v', 'a', 'n', 'e', ' ', 'V', 'i', 'r', 't',
            // two dummy descriptors
            0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0x00,
            0x00, // no extensions
        });
        QCOMPARE(edid.size(), 128);
        QCOMPARE(edid.left(127).toHex(' '), expected.toHex(' '));
        int sum = 0;
        for (char byte : edid)
            sum += static_cast<unsigned char>(byte);
        QCOMPARE(sum % 256, 0);
    }

    void timings_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("verticalBlank"); // 0: refused
        QTest::newRow("1080p60") << 1920 << 1080 << 60.0 << 31;
        QTest::newRow("1440p120") << 2560 << 1440 << 120.0 << 85;
        QTest::newRow("small 30 Hz keeps the minimum blank") << 640 << 480 << 30.0 << 14;
        QTest::newRow("4K60 fits") << 3840 << 2160 << 60.0 << 62;
        QTest::newRow("5K60 is too wide for a timing") << 5120 << 2880 << 60.0 << 0;
        QTest::newRow("4K240 clock too high") << 3840 << 2160 << 240.0 << 0;
        QTest::newRow("zero width") << 0 << 1080 << 60.0 << 0;
        QTest::newRow("negative height") << 1920 << -1 << 60.0 << 0;
        QTest::newRow("zero rate") << 1920 << 1080 << 0.0 << 0;
        // The blanking would need more lines than a timing holds (cast-free refusal).
        QTest::newRow("rate just under the frame limit") << 3000 << 4000 << 2173.9 << 0;
        QTest::newRow("infinite rate") << 1920 << 1080 << std::numeric_limits<double>::infinity() << 0;
    }

    void timings()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, rate);
        QFETCH(int, verticalBlank);
        const auto timing = reducedBlankingTiming(width, height, rate);
        QCOMPARE(timing.has_value(), verticalBlank != 0);
        if (!timing)
            return;
        QCOMPARE(int(timing->vTotal()) - height, verticalBlank);
        QCOMPARE(int(timing->hTotal()), width + 160);
        // The clock reproduces the asked rate to within a tenth of a hertz.
        const double actual = timing->pixelClockKHz * 1000.0 / (timing->hTotal() * timing->vTotal());
        QVERIFY2(std::abs(actual - rate) < 0.1, qPrintable(QString::number(actual)));
    }

    void shortNamesEndWithALineFeed()
    {
        const QByteArray edid =
            buildEdid({"Desk", 1, 2, 3, 300, 200}, *reducedBlankingTiming(1280, 720, 60.0));
        QCOMPARE(edid.mid(72 + 5, 13), QByteArray("Desk\n        "));
    }

    // What a monitor says of itself is read back as it was written; a block that is no EDID
    // gives nothing.
    void identityReadsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("short name") << "Desk";
        QTest::newRow("thirteen characters") << "DELL U2720Q 1";
        QTest::newRow("no name") << "";
    }
    void identityReadsBack()
    {
        QFETCH(QString, name);
        const QByteArray edid =
            buildEdid({name, 0x10ac, 0xa0c4, 77, 600, 340}, *reducedBlankingTiming(1920, 1080, 60.0));
        const auto identity = readEdidIdentity(edid);
        QVERIFY(identity);
        QCOMPARE(identity->name, name);
        QCOMPARE(identity->vendorID, 0x10ac);
        QCOMPARE(identity->productID, 0xa0c4);
        QCOMPARE(identity->serialNumber, 77u);
        QVERIFY(!readEdidIdentity(edid.left(127)));
        QVERIFY(!readEdidIdentity(QByteArray(128, '\0')));
    }
};

QTEST_GUILESS_MAIN(EdidTest)
#include "test_edid.moc"
