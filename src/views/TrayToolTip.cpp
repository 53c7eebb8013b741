// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrayToolTip.h"

namespace stayvane {
namespace {

qint64 minutesShown(std::chrono::seconds remaining)
{
    return (qMax<qint64>(remaining.count(), 0) + 59) / 60;
}

} // namespace

QString trayToolTip(const QString& summary, std::optional<std::chrono::seconds> remaining)
{
    QString text = QStringLiteral("Stayvane: ") + summary;
    if (!remaining)
        return text;
    const qint64 minutes = minutesShown(*remaining);
    return text +
           QStringLiteral(" \u2014 %1:%2 left").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::chrono::seconds untilTimeLeftChanges(std::chrono::seconds remaining)
{
    const qint64 minutes = minutesShown(remaining);
    return std::chrono::seconds(qMax<qint64>(remaining.count() - (minutes - 1) * 60, 1));
}

} // namespace stayvane
