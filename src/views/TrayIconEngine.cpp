// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayIconEngine.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace stayvane {
namespace {

// The drawing's coverage in one colour.
QImage colored(const QImage& coverage, const QColor& color)
{
    QImage image = coverage;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

TrayIconEngine::TrayIconEngine(QString drawing, QString themeName)
    : m_drawing(std::move(drawing)), m_themeName(std::move(themeName))
{}

QImage TrayIconEngine::render(const QSize& size, qreal scale) const
{
    const QSize pixels = size * scale;
    // One pixel of edge for every 22 pixels of icon, the size panels show it at.
    const int edge =
        std::max(1, static_cast<int>(std::lround(std::min(pixels.width(), pixels.height()) / 22.0)));
    QImage coverage(pixels, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(m_drawing).render(&painter, QRectF(coverage.rect()).adjusted(edge, edge, -edge, -edge));
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The edge: the drawing shifted around itself, in the dark colour, under the light one.
    const QImage dark = colored(coverage, edgeColor);
    for (int dx = -edge; dx <= edge; ++dx) {
        for (int dy = -edge; dy <= edge; ++dy) {
            if (dx != 0 || dy != 0)
                painter.drawImage(QPoint(dx, dy), dark);
        }
    }
    painter.drawImage(QPoint(0, 0), colored(coverage, bodyColor));
    painter.end();
    image.setDevicePixelRatio(scale);
    return image;
}

void TrayIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawImage(rect, render(rect.size(), scale));
}

QPixmap TrayIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap TrayIconEngine::scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale)
{
    return QPixmap::fromImage(render(size, scale));
}

// The sizes tray hosts ask for; a picture of each is sent to a StatusNotifierItem host.
QList<QSize> TrayIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

QString TrayIconEngine::iconName()
{
    return QIcon::hasThemeIcon(m_themeName) ? m_themeName : QString();
}

QIconEngine* TrayIconEngine::clone() const
{
    return new TrayIconEngine(m_drawing, m_themeName);
}

} // namespace stayvane
