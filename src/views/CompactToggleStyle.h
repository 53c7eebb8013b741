// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace stayvane {

// The small two-state switch of every option row: a 34 x 20 capsule, green while on and
// in the separator colour while off, with a white 16 px knob 7 px right or left of the
// centre. Value changes glide in 0.15 s (ease-in-out). Disabled, it is drawn at half
// opacity and ignores presses.
//
// A press does not change the shown value: it reports the wanted value through
// switched(), and the owner shows whatever its model then holds through setOn().
class CompactToggleStyle : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int trackWidth = 34;
    static constexpr int trackHeight = 20;
    static constexpr int knobDiameter = 16;
    static constexpr int knobTravel = 7;
    static constexpr int animationMs = 150;

    explicit CompactToggleStyle(QWidget* parent = nullptr);

    bool isOn() const { return isChecked(); }
    // Shows a value; animated when the switch is on screen.
    void setOn(bool on);

    // Horizontal offset of the knob's centre from the track's centre, -7 (off) to 7 (on).
    qreal knobOffset() const;
    // The track's colour as drawn now (blends while animating).
    QColor trackColor() const;
    qreal drawOpacity() const { return isEnabled() ? 1.0 : 0.5; }
    const QVariantAnimation& animation() const { return m_animation; }

    QSize sizeHint() const override { return {trackWidth, trackHeight}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user pressed the switch, asking for this value.
    void switched(bool on);

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QVariantAnimation m_animation;
    qreal m_progress = 0.0; // 0 off, 1 on
};

} // namespace stayvane
