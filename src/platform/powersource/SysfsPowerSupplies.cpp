// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/powersource/SysfsPowerSupplies.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace stayvane {
namespace {

QByteArray readTrimmed(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(64).trimmed() : QByteArray();
}

} // namespace

PowerSourceState readSysfsPowerSupplies(const QString& sysRoot)
{
    const QDir supplies(sysRoot + QStringLiteral("/class/power_supply"));
    bool hasBattery = false;
    bool mainsOnline = false;
    PowerSourceState state;
    state.isKnown = true;
    for (const QString& name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString supply = supplies.filePath(name) + QLatin1Char('/');
        const QByteArray type = readTrimmed(supply + QStringLiteral("type"));
        if (type == "Mains") {
            mainsOnline = mainsOnline || readTrimmed(supply + QStringLiteral("online")).toInt() > 0;
        } else if (type == "Battery" && !hasBattery &&
                   readTrimmed(supply + QStringLiteral("scope")) != "Device") {
            hasBattery = true;
            bool ok = false;
            const int capacity = readTrimmed(supply + QStringLiteral("capacity")).toInt(&ok);
            if (ok)
                state.batteryPercentage = std::clamp(capacity, 0, 100);
        }
    }
    state.onBattery = hasBattery && !mainsOnline;
    return state;
}

} // namespace stayvane
