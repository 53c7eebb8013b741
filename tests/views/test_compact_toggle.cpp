// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/CompactToggleStyle.h"
#include "views/Theme.h"

#include <QAnimationDriver>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

using namespace stayvane;

namespace {

// Checks a small switch by its drawn pixels, its readable state and the signal it sends. Each test
// puts the toggle into a container of its own, which also deletes it. setOn() changes the value
// shown, while a press only emits switched with the value asked for. The gliding test replaces the
// animation clock, so that knob positions can be calculated and not just awaited.
QColor pixel(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

// Each colour channel may differ by up to 11, so 244 still passes for 255 but 243 does not. Alpha
// is not compared.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

// The animations' clock, moved on by the test alone while it is installed. An animation of
// its own keeps it running from the start, so an animation started later begins at the
// clock's present time and moves by exactly what advance() adds.
class ManualAnimationClock : public QAnimationDriver
{
public:
    ManualAnimationClock()
    {
        install();
        // Far longer than the 150 ms the test moves through; once this animation ended, nothing
        // would keep the clock running.
        m_keepRunning.setDuration(60'000);
        m_keepRunning.setStartValue(0);
        m_keepRunning.setEndValue(1);
        m_keepRunning.start();
        // The driver is started from the event loop, not by start() itself, so this has to wait.
        QTRY_VERIFY(isRunning());
        advance(0);
    }
    ~ManualAnimationClock() override
    {
        // Stopped while the driver is still installed; uninstalling then hands the animations back
        // to the default clock.
        m_keepRunning.stop();
        uninstall();
    }

    void advance(qint64 ms)
    {
        // The base class reads elapsed() while it advances, so the new time must be in place
        // first.
        m_elapsed += ms;
        QAnimationDriver::advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
    QVariantAnimation m_keepRunning;
};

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
        // The offset counts from the middle of the 34-pixel track: 17 - 7 puts the knob at x = 10
        // and 17 + 7 at x = 24, the columns sampled here.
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

        // Installed before setOn(), so the glide starts on this clock and real time does not move
        // it.
        ManualAnimationClock clock;
        toggle->setOn(true);
        QCOMPARE(toggle->animation().duration(), 150);
        QCOMPARE(toggle->animation().easingCurve().type(), QEasingCurve::InOutQuad);
        QCOMPARE(toggle->animation().state(), QAbstractAnimation::Running);
        // Eased in and out over 150 ms of the 14-pixel travel: slow at first, half-way at
        // half the time, there at the end.
        QCoreApplication::processEvents();
        QCOMPARE(toggle->knobOffset(), -7.0);
        clock.advance(30);
        // The first half of InOutQuad is 2t². At 30 of 150 ms t is 0.2, which gives 0.08 of the 14
        // pixels: 1.12, so the knob is at -5.88.
        QCOMPARE(toggle->knobOffset(), -7.0 + 14 * 2 * 0.2 * 0.2);
        clock.advance(45);
        QCOMPARE(toggle->knobOffset(), 0.0);
        clock.advance(75);
        QCOMPARE(toggle->knobOffset(), 7.0);
        QCOMPARE(toggle->animation().state(), QAbstractAnimation::Stopped);

        // Hidden switches jump.
        container.hide();
        // The clock is not advanced here, so the knob can only get there without an animation.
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
        // The press has only asked. The switch stays off until its owner calls setOn().
        QVERIFY(!toggle->isOn());

        toggle->setOn(true);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(switched.size(), 2);
        // The press is answered from the value already set, without waiting for the knob to finish
        // its glide.
        QCOMPARE(switched.at(1).at(0).toBool(), false);
    }

    void insideADisabledContainerIsFadedAndInert()
    {
        QWidget container;
        auto* toggle = new CompactToggleStyle(&container);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        QCOMPARE(toggle->drawOpacity(), 1.0);
        // Taken while enabled, as the reference for the faded knob below.
        const QColor enabledKnob = pixel(*toggle, 10, 10);

        container.setEnabled(false);
        QCOMPARE(toggle->drawOpacity(), 0.5);
        QVERIFY(pixel(*toggle, 10, 10) != enabledKnob);
        QSignalSpy switched(toggle, &CompactToggleStyle::switched);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTest::keyClick(toggle, Qt::Key_Space);
        // Neither the mouse nor the space key may get through, although only the container was
        // disabled.
        QCOMPARE(switched.size(), 0);
        QVERIFY(!toggle->isOn());
    }
};

QTEST_MAIN(CompactToggleTest)
#include "test_compact_toggle.moc"
