// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Symbols.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;

namespace {

constexpr int panelSize = 22;

// The tray's picture as a host draws it on its panel: a little transparent, then greyed.
QImage drawnOn(const QIcon& icon, const QColor& panel)
{
    QImage image(panelSize, panelSize, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    painter.setOpacity(240 / 255.0);
    painter.drawPixmap(0, 0, icon.pixmap(QSize(panelSize, panelSize)));
    painter.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Points whose grey differs from the panel's by at least half the scale.
int contrasting(const QImage& drawn, const QColor& panel)
{
    const int background = qGray(panel.rgb());
    int count = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x)
            count += std::abs(qGray(drawn.pixel(x, y)) - background) >= 128;
    }
    return count;
}

QImage coverage(const QIcon& icon)
{
    return icon.pixmap(QSize(panelSize, panelSize)).toImage().convertToFormat(QImage::Format_Alpha8);
}

} // namespace

class TrayIconEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GNOME's panel is black, KDE's light grey or dark: either way a good part of the icon
    // stands out, after the host has dimmed and greyed it.
    void legibleOnLightAndDarkPanels_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QColor>("panel");
        for (const bool active : {false, true}) {
            const char* state = active ? "active" : "idle";
            QTest::addRow("%s on black", state) << active << QColor(Qt::black);
            QTest::addRow("%s on dark grey", state) << active << QColor(0x31, 0x36, 0x3b);
            QTest::addRow("%s on light grey", state) << active << QColor(0xef, 0xf0, 0xf1);
            QTest::addRow("%s on white", state) << active << QColor(Qt::white);
        }
    }

    void legibleOnLightAndDarkPanels()
    {
        QFETCH(bool, active);
        QFETCH(QColor, panel);
        const int stands = contrasting(drawnOn(Symbols::trayIcon(active), panel), panel);
        // A sixth of the square: dark strokes on a thin light halo fall short of it on dark
        // panels.
        QVERIFY2(stands >= panelSize * panelSize / 6, qPrintable(QString::number(stands)));
    }

    // Idle and active differ in shape, not in colour: a greyed icon still tells them apart.
    void statesDifferInShape()
    {
        const QImage idle = coverage(Symbols::trayIcon(false));
        const QImage active = coverage(Symbols::trayIcon(true));
        int different = 0;
        for (int y = 0; y < panelSize; ++y) {
            for (int x = 0; x < panelSize; ++x)
                different += std::abs(qAlpha(idle.pixel(x, y)) - qAlpha(active.pixel(x, y))) >= 128;
        }
        QVERIFY2(different >= panelSize * panelSize / 10, qPrintable(QString::number(different)));
        // Grey already: greying changes nothing.
        const QImage picture = Symbols::trayIcon(true).pixmap(QSize(panelSize, panelSize)).toImage();
        for (int y = 0; y < panelSize; ++y) {
            for (int x = 0; x < panelSize; ++x)
                QVERIFY(QColor(picture.pixel(x, y)).hsvSaturation() <= 8);
        }
    }

    // Named after the theme's icon where it is installed, so that the host draws that one in
    // its panel's colours; nameless otherwise.
    void namedWhereTheThemeHasIt()
    {
        QCOMPARE(Symbols::trayIcon(true).name(), QString());
        QTemporaryDir themes;
        const QString status = themes.filePath("hicolor/scalable/status");
        QVERIFY(QDir().mkpath(status));
        QFile index(themes.filePath("hicolor/index.theme"));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/status\n\n"
                    "[scalable/status]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        index.close();
        for (const char* name : {"stayvane-idle-symbolic", "stayvane-active-symbolic"})
            QVERIFY(QFile::copy(QStringLiteral(":/icons/tray/%1.svg").arg(name),
                                QStringLiteral("%1/%2.svg").arg(status, name)));
        QIcon::setThemeSearchPaths({themes.path()});
        QIcon::setThemeName("hicolor");
        QCOMPARE(Symbols::trayIcon(true).name(), QString("stayvane-active-symbolic"));
        QCOMPARE(Symbols::trayIcon(false).name(), QString("stayvane-idle-symbolic"));
    }
};

QTEST_MAIN(TrayIconEngineTest)
#include "test_tray_icon_engine.moc"
