// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ResourceBar.h"

#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace stayvane {
namespace {

// Shows a titled value with a bar below it whose filled part stands for a ratio. The setters store
// ratio and colour in ResourceBar and ask the inner Bar to repaint, and Bar reads them back from
// its owner when it paints. The static fillWidth() does the arithmetic for both the painting and
// the public getter, so the reported width matches the drawn one.
constexpr int barHeight = 5;
// More than half of barHeight, so the ends are rounded over their whole height.
constexpr qreal barRadius = 3;

void fillRounded(QPainter& painter, const QRectF& area, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(area, barRadius, barRadius);
    painter.fillPath(path, color);
}

} // namespace

// The track across the whole width and the fill over it from the leading edge.
class ResourceBar::Bar : public QWidget
{
public:
    // The owner is also the Qt parent, so the bar is deleted along with it and the reference needs
    // no check.
    explicit Bar(ResourceBar& owner) : QWidget(&owner), m_owner(owner)
    {
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The track is drawn first, since the fill has to lie on top of it.
        fillRounded(painter, rect(), Theme::color(NamedColor::separator, 0.3));
        const qreal fill = ResourceBar::fillWidth(width(), m_owner.ratio());
        // A ratio of zero, below zero or NaN leaves just the track.
        if (fill <= 0)
            return;
        QRectF area(0, 0, fill, height());
        // In right-to-left layouts the leading edge is on the right: with a width of 200 and a
        // fill of 50 the area moves from 0..50 to 150..200.
        if (layoutDirection() == Qt::RightToLeft)
            area.moveRight(width());
        fillRounded(painter, area, Theme::color(m_owner.barColor()));
    }

private:
    ResourceBar& m_owner;
};

ResourceBar::ResourceBar(const QString& icon, const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new SymbolView(icon, 13, NamedColor::secondaryLabel, 22, this));
    m_title = new TextLabel(title, 12, QFont::Normal, NamedColor::primaryLabel, this);
    header->addWidget(m_title);
    header->addStretch();
    m_value = new TextLabel(QString(), 12, QFont::Normal, NamedColor::secondaryLabel, this);
    header->addWidget(m_value);
    layout->addLayout(header);
    m_bar = new Bar(*this);
    layout->addWidget(m_bar);
}

void ResourceBar::setValue(const QString& value)
{
    m_value->setText(value);
}

void ResourceBar::setRatio(double ratio)
{
    // The ratio is stored as given, and limits are applied only in fillWidth(), so ratio() can
    // return values outside 0 to 1.
    m_ratio = ratio;
    m_bar->update();
}

void ResourceBar::setBarColor(NamedColor color)
{
    m_barColor = color;
    m_bar->update();
}

QString ResourceBar::title() const
{
    return m_title->text();
}

QString ResourceBar::value() const
{
    return m_value->text();
}

qreal ResourceBar::fillWidth() const
{
    return fillWidth(m_bar->width(), m_ratio);
}

qreal ResourceBar::fillWidth(qreal availableWidth, double ratio)
{
    // NaN needs its own test because ratio < 0 is false for it, and std::min would then pass it on
    // into the width.
    if (std::isnan(ratio) || ratio < 0)
        return 0;
    // Ratios above 1 fill the whole bar: at a width of 200, 0.25 gives 50 and 1.3 gives 200.
    return availableWidth * std::min(ratio, 1.0);
}

} // namespace stayvane
