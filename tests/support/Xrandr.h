// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

namespace stayvane::test {

// The X screen as the xrandr tool sees it from outside the program.
inline QString runXrandr(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// `xrandr --listmonitors` without its header and indices, e.g.
// "+screen 1920/508x1080/286+0+0  screen".
inline QStringList xrandrMonitors()
{
    QStringList result;
    const QStringList lines = runXrandr({QStringLiteral("--listmonitors")}).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1))
        result << line.section(QStringLiteral(": "), 1).trimmed();
    return result;
}

// The framebuffer size as "WIDTHxHEIGHT".
inline QString xrandrFramebuffer()
{
    static const QRegularExpression current(QStringLiteral("current (\\d+) x (\\d+)"));
    const auto match = current.match(runXrandr({QStringLiteral("-q")}));
    return match.captured(1) + QLatin1Char('x') + match.captured(2);
}

// What with-services starts with: one 1920x1080 output on a framebuffer that can grow to 3840.
inline const QString bareScreenMonitor = QStringLiteral("+screen 1920/508x1080/286+0+0  screen");

} // namespace stayvane::test
