// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Theme.h"

#include <QWidget>

namespace stayvane {

// A rounded rectangle in a named colour laid behind its layout's content.
class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(int radius, NamedColor fill = NamedColor::controlBackground, qreal opacity = 1.0,
                  QWidget* parent = nullptr);

    void setFill(NamedColor fill, qreal opacity = 1.0);
    NamedColor fill() const { return m_fill; }
    qreal fillOpacity() const { return m_opacity; }
    // The keyboard focus ring of the control the card is laid behind, along its edge.
    void setFocusRing(bool shown);
    bool hasFocusRing() const { return m_hasFocusRing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    NamedColor m_fill;
    qreal m_opacity;
    bool m_hasFocusRing = false;
};

} // namespace stayvane
