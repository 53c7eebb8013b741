// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Theme.h"

#include <QWidget>

namespace stayvane {

// One symbol in a named colour, pixelSize high, centred in a frame of frameWidth (or
// its own width when frameWidth is 0).
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString& symbol, int pixelSize, NamedColor color, int frameWidth = 0,
               QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(NamedColor color);
    const QString& symbol() const { return m_symbol; }
    NamedColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    NamedColor m_color;
    int m_frameWidth;
};

} // namespace stayvane
