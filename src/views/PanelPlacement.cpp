// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PanelPlacement.h"

#include <algorithm>
#include <optional>

namespace stayvane {
namespace {

constexpr int gap = 4;

enum class Edge
{
    top,
    bottom,
    left,
    right
};

QPoint clampInto(QPoint position, const QSize& size, const QRect& area)
{
    position.setX(
        std::clamp(position.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
    position.setY(
        std::clamp(position.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    return position;
}

Edge nearestEdge(const QRect& icon, const QRect& screen)
{
    const int distances[] = {icon.top() - screen.top(), screen.bottom() - icon.bottom(),
                             icon.left() - screen.left(), screen.right() - icon.right()};
    return static_cast<Edge>(std::min_element(std::begin(distances), std::end(distances)) -
                             std::begin(distances));
}

// The desktop's panel is where the work area leaves the widest strip of the screen.
std::optional<Edge> panelEdge(const QRect& screen, const QRect& available)
{
    const int strips[] = {available.top() - screen.top(), screen.bottom() - available.bottom(),
                          available.left() - screen.left(), screen.right() - available.right()};
    const auto widest = std::max_element(std::begin(strips), std::end(strips));
    if (*widest <= 0)
        return std::nullopt;
    return static_cast<Edge>(widest - std::begin(strips));
}

} // namespace

QPoint panelPosition(const QRect& iconGeometry, const QSize& panelSize, const QRect& screenGeometry,
                     const QRect& availableGeometry)
{
    const QRect& area = availableGeometry.isValid() ? availableGeometry : screenGeometry;
    const int width = panelSize.width();
    const int height = panelSize.height();

    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        const QPoint centre = iconGeometry.center();
        QPoint position;
        switch (nearestEdge(iconGeometry, screenGeometry)) {
        case Edge::top:
            position = {centre.x() - width / 2, iconGeometry.bottom() + 1 + gap};
            break;
        case Edge::bottom:
            position = {centre.x() - width / 2, iconGeometry.top() - gap - height};
            break;
        case Edge::left:
            position = {iconGeometry.right() + 1 + gap, centre.y() - height / 2};
            break;
        case Edge::right:
            position = {iconGeometry.left() - gap - width, centre.y() - height / 2};
            break;
        }
        return clampInto(position, panelSize, area);
    }

    const int left = area.left() + gap;
    const int right = area.right() + 1 - gap - width;
    const int top = area.top() + gap;
    const int bottom = area.bottom() + 1 - gap - height;
    QPoint position;
    switch (panelEdge(screenGeometry, area).value_or(Edge::top)) {
    case Edge::top:
        position = {right, top};
        break;
    case Edge::bottom:
    case Edge::right:
        position = {right, bottom};
        break;
    case Edge::left:
        position = {left, bottom};
        break;
    }
    return clampInto(position, panelSize, area);
}

} // namespace stayvane
