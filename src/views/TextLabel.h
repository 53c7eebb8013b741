// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Theme.h"

#include <QLabel>

namespace stayvane {

// A text in the interface font at a pixel size, drawn in a named colour that follows
// the desktop palette.
class TextLabel : public QLabel
{
    Q_OBJECT
public:
    TextLabel(const QString& text, int pixelSize, QFont::Weight weight = QFont::Normal,
              NamedColor color = NamedColor::primaryLabel, QWidget* parent = nullptr);

    void setColor(NamedColor color, qreal opacity = 1.0);
    NamedColor color() const { return m_color; }
    // One line that may be narrower than its text: the text is cut with "…" where it does not
    // fit, and text() stays whole.
    void setElideMode(Qt::TextElideMode mode);
    // Whether the text is shown cut.
    bool isElided() const;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColor();

    NamedColor m_color;
    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    qreal m_opacity = 1.0;
    bool m_applying = false;
};

} // namespace stayvane
