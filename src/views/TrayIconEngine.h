// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIconEngine>
#include <QString>

namespace stayvane {

// The tray icon: a symbolic drawing (one colour, filled shapes) named after the icon a
// desktop finds in its icon theme and recolours to its panel, where ours is installed.
// Where a tray host gets pictures instead (an icon that is not installed, a host that
// ignores names), the drawing is light with a dark edge, readable on light and dark
// panels alike, also when the host greys or dims it.
class TrayIconEngine : public QIconEngine
{
public:
    static inline const QColor bodyColor{0xf2, 0xf2, 0xf2};
    static inline const QColor edgeColor{0x26, 0x26, 0x26};

    // drawing: the SVG file; themeName: its name in the icon theme.
    TrayIconEngine(QString drawing, QString themeName);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    // The theme's name where the theme has the icon, else none: a host told a name it cannot
    // find would only complain before it takes the picture.
    QString iconName() override;
    QString key() const override { return QStringLiteral("stayvane-tray"); }
    QIconEngine* clone() const override;

private:
    QImage render(const QSize& size, qreal scale) const;

    QString m_drawing;
    QString m_themeName;
};

} // namespace stayvane
