// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/CompactToggleStyle.h"
#include "views/Theme.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;

namespace {

QColor pixel(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

} // namespace

class CompactToggleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsOffAndOn()
    {
        QWidget container;
        auto* toggle = new CompactToggleStyle(&container);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QCOMPARE(toggle->size(), QSize(34, 20));

        QVERIFY(!toggle->isOn());
        QCOMPARE(toggle->knobOffset(), -7.0);
        QCOMPARE(toggle->trackColor(), Theme::color(NamedColor::separator));
        QVERIFY(near(pixel(*toggle, 10, 10), Qt::white)); // knob on the left

        toggle->setOn(true);
        QTRY_COMPARE(toggle->knobOffset(), 7.0);
        QCOMPARE(toggle->trackColor(), Theme::color(NamedColor::green));
        QVERIFY(near(pixel(*toggle, 24, 10), Qt::white));                      // knob on the right
        QVERIFY(near(pixel(*toggle, 4, 10), Theme::color(NamedColor::green))); // green track on the left
    }

    void glidesInAFifteenthOfASecond()
    {
        QWidget container;
        auto* toggle = new CompactToggleStyle(&container);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));

        toggle->setOn(true);
        QCOMPARE(toggle->animation().duration(), 150);
        QCOMPARE(toggle->animation().easingCurve().type(), QEasingCurve::InOutQuad);
        QCOMPARE(toggle->animation().state(), QAbstractAnimation::Running);
        QTest::qWait(60);
        QVERIFY(toggle->knobOffset() > -7.0 && toggle->knobOffset() < 7.0);
        QTRY_COMPARE(toggle->knobOffset(), 7.0);

        // Hidden switches jump.
        container.hide();
        toggle->setOn(false);
        QCOMPARE(toggle->knobOffset(), -7.0);
    }

    void aPressAsksForTheOtherValueWithoutShowingIt()
    {
        QWidget container;
        auto* toggle = new CompactToggleStyle(&container);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QSignalSpy switched(toggle, &CompactToggleStyle::switched);

        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(switched.size(), 1);
        QCOMPARE(switched.at(0).at(0).toBool(), true);
        QVERIFY(!toggle->isOn());

        toggle->setOn(true);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(switched.size(), 2);
        QCOMPARE(switched.at(1).at(0).toBool(), false);
    }

    void insideADisabledContainerIsFadedAndInert()
    {
        QWidget container;
        auto* toggle = new CompactToggleStyle(&container);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QCOMPARE(toggle->drawOpacity(), 1.0);
        const QColor enabledKnob = pixel(*toggle, 10, 10);

        container.setEnabled(false);
        QCOMPARE(toggle->drawOpacity(), 0.5);
        QVERIFY(pixel(*toggle, 10, 10) != enabledKnob);
        QSignalSpy switched(toggle, &CompactToggleStyle::switched);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(switched.size(), 0);
        QVERIFY(!toggle->isOn());
    }
};

QTEST_MAIN(CompactToggleTest)
#include "test_compact_toggle.moc"
