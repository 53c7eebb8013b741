// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/Theme.h"

#include <QWidget>

namespace stayvane {

class TextLabel;

// A titled figure over a thin bar filled to a ratio of its width.
class ResourceBar : public QWidget
{
    Q_OBJECT
public:
    ResourceBar(const QString& icon, const QString& title, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setRatio(double ratio);
    void setBarColor(NamedColor color);

    QString title() const;
    QString value() const;
    double ratio() const { return m_ratio; }
    NamedColor barColor() const { return m_barColor; }
    // The width of the fill in the bar as it is laid out now.
    qreal fillWidth() const;

    // The fill's width in an available width: a ratio above 1 counts as 1, one below 0
    // or not a number as 0.
    static qreal fillWidth(qreal availableWidth, double ratio);

private:
    class Bar;

    TextLabel* m_title;
    TextLabel* m_value;
    Bar* m_bar;
    double m_ratio = 0;
    NamedColor m_barColor = NamedColor::green;
};

} // namespace stayvane
