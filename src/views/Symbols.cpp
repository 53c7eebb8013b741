// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Symbols.h"

#include "views/TrayIconEngine.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <array>

// Resources compiled into a static library must be registered by name.
static void registerResources()
{
    // This macro cannot be used inside a namespace, which is why the function stands outside
    // stayvane::Symbols.
    Q_INIT_RESOURCE(stayvane);
}

namespace stayvane::Symbols {
namespace {

constexpr std::array<Entry, 41> entries{{
    {"app.fill", "application-x-executable-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.counterclockwise", "edit-undo-symbolic"},
    {"arrow.down", "go-down-symbolic"},
    {"arrow.down.circle", ""},
    {"arrow.down.circle.fill", ""},
    {"arrow.right.circle", ""},
    {"arrow.up.circle", ""},
    {"battery.100", "battery-level-100-symbolic"},
    {"bell", "preferences-system-notifications-symbolic"},
    {"bolt.circle", ""},
    {"bolt.fill", ""},
    {"chart.bar", "utilities-system-monitor-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"clock", "preferences-system-time-symbolic"},
    {"cpu", ""},
    {"cup.and.saucer", ""},
    {"cup.and.saucer.fill", ""},
    {"cursorarrow.motionlines", "input-mouse-symbolic"},
    {"display", "video-display-symbolic"},
    {"display.2", "video-joined-displays-symbolic"},
    {"dock.rectangle", ""},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"gearshape", "emblem-system-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"internaldrive", "drive-harddisk-symbolic"},
    {"keyboard", "input-keyboard-symbolic"},
    {"laptopcomputer", "computer-laptop-symbolic"},
    {"memorychip", ""},
    {"minus.circle.fill", "list-remove-symbolic"},
    {"moon.zzz", "weather-clear-night-symbolic"},
    {"network", "network-workgroup-symbolic"},
    {"plus.circle.fill", "list-add-symbolic"},
    {"power", "system-shutdown-symbolic"},
    {"rectangle.split.2x1", "view-dual-symbolic"},
    {"speaker.slash", "audio-volume-muted-symbolic"},
    {"speaker.wave.2", "audio-volume-medium-symbolic"},
    {"speaker.wave.2.fill", "audio-volume-high-symbolic"},
    {"thermometer.medium", ""},
    {"waveform", ""},
    {"xmark.circle.fill", "process-stop-symbolic"},
}};

// The static local runs the registration on the first call and skips it afterwards.
void ensureResources()
{
    static const bool registered = [] {
        registerResources();
        return true;
    }();
    Q_UNUSED(registered);
}

// Compares whole names, case included, one by one. The result points into the constant table, so
// it stays valid for the whole run; an unlisted name gives null.
const Entry* find(const QString& name)
{
    for (const Entry& entry : entries) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

} // namespace

std::span<const Entry> table()
{
    return entries;
}

bool isKnown(const QString& name)
{
    return find(name) != nullptr;
}

// Empty both for an unknown name and for a listed one without a theme icon, such as "cpu"; isKnown
// tells them apart.
QString themeName(const QString& name)
{
    const Entry* entry = find(name);
    return entry ? QString::fromLatin1(entry->themeName) : QString();
}

// Registers the resources first, so the path can be opened at once. The name is not checked:
// "bell" gives ":/icons/symbols/bell.svg", and an unlisted name gives a path just the same.
QString bundledPath(const QString& name)
{
    ensureResources();
    return QStringLiteral(":/icons/symbols/%1.svg").arg(name);
}

QIcon icon(const QString& name)
{
    const QString theme = themeName(name);
    // An empty theme name, as for "cpu", goes straight to the bundled drawing.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);
    return QIcon(bundledPath(name));
}

QPixmap pixmap(const QString& name, int pixelSize, const QColor& color, qreal devicePixelRatio)
{
    // The key holds each argument that affects the picture; leaving one out would return a pixmap
    // of the wrong size or colour. Opaque red is written as ffff0000.
    const QString key = QStringLiteral("stayvane-symbol:%1:%2:%3:%4")
                            .arg(name)
                            .arg(pixelSize)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(devicePixelRatio);
    QPixmap result;
    if (QPixmapCache::find(key, &result))
        return result;

    // The image is made in device pixels: 13 at a ratio of 1.5 is 19.5, rounded to 20.
    const int devicePixels = qRound(pixelSize * devicePixelRatio);
    QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is converted below.
        QPainter painter(&image);
        icon(name).paint(&painter, image.rect());
        // Symbols are drawn in one colour: keep the drawing's coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    result = QPixmap::fromImage(image);
    // Makes a 26-pixel image at ratio 2 count as 13 units when drawn.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

QIcon trayIcon(bool isActive)
{
    ensureResources();
    const QString name =
        isActive ? QStringLiteral("stayvane-active-symbolic") : QStringLiteral("stayvane-idle-symbolic");
    return QIcon(new TrayIconEngine(QStringLiteral(":/icons/tray/%1.svg").arg(name), name));
}

QIcon appIcon()
{
    ensureResources();
    return QIcon(QStringLiteral(":/icons/tray/cup-filled.svg"));
}

} // namespace stayvane::Symbols
