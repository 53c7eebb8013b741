// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/CompactToggleStyle.h"

#include "views/Theme.h"

#include <QPainter>

namespace stayvane {
namespace {

// Draws a two-state switch and animates it through one number, m_progress, which sets both the
// knob's position and the track's colour. A press ends in nextCheckState, which only emits
// switched; the checked state and the drawing change when the owner calls setOn. blend mixes two
// colours channel by channel, alpha included, so t = 0 gives from and t = 1 gives to.
QColor blend(const QColor& from, const QColor& to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

CompactToggleStyle::CompactToggleStyle(QWidget* parent) : QAbstractButton(parent)
{
    // QAbstractButton ignores setChecked on a button that is not checkable, so setOn and isOn
    // depend on this.
    setCheckable(true);
    setFixedSize(trackWidth, trackHeight);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_animation.setDuration(animationMs);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
}

void CompactToggleStyle::setOn(bool on)
{
    if (on == isChecked())
        return;
    setChecked(on);
    const qreal target = on ? 1.0 : 0.0;
    m_animation.stop();
    if (isVisible()) {
        // Starting from the progress now drawn keeps a reversal smooth: switched off at 0.4, the
        // knob glides from 0.4 to 0 instead of jumping to 1 first.
        m_animation.setStartValue(m_progress);
        m_animation.setEndValue(target);
        m_animation.start();
    } else {
        m_progress = target;
        update();
    }
}

qreal CompactToggleStyle::knobOffset() const
{
    // With a travel of 7, progress 0 gives -7, 0.5 gives 0 and 1 gives 7.
    return -knobTravel + 2 * knobTravel * m_progress;
}

QColor CompactToggleStyle::trackColor() const
{
    return blend(Theme::color(NamedColor::separator), Theme::color(NamedColor::green), m_progress);
}

void CompactToggleStyle::nextCheckState()
{
    // The owner decides what is shown: report the wish, keep the value.
    Q_EMIT switched(!isChecked());
}

bool CompactToggleStyle::hitButton(const QPoint& pos) const
{
    // The whole rectangle takes presses, including the corners outside the drawn capsule.
    return rect().contains(pos);
}

void CompactToggleStyle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawOpacity());
    painter.setPen(Qt::NoPen);

    const QRectF track(0, 0, trackWidth, trackHeight);
    painter.setBrush(trackColor());
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);

    const QPointF centre(track.center().x() + knobOffset(), track.center().y());
    const qreal radius = knobDiameter / 2.0;
    // A soft shadow half a pixel below the knob.
    painter.setBrush(Theme::color(NamedColor::black, 0.15));
    painter.drawEllipse(centre + QPointF(0, 0.5), radius + 0.5, radius + 0.5);
    painter.setBrush(Theme::color(NamedColor::white));
    painter.drawEllipse(centre, radius, radius);

    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(NamedColor::accent, 0.6), 1.5));
        // The inset is half the 1.5 pen width, so the ring's outer edge meets the track's edge and
        // is not clipped by the widget.
        painter.drawRoundedRect(track.adjusted(0.75, 0.75, -0.75, -0.75), trackHeight / 2.0 - 0.75,
                                trackHeight / 2.0 - 0.75);
    }
}

} // namespace stayvane
