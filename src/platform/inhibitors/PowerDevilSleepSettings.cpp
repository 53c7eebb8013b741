// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/inhibitors/PowerDevilSleepSettings.h"

#include "platform/text/PrintableText.h"

#include <QFile>
#include <QHash>
#include <QStandardPaths>

namespace stayvane {
namespace {

// Larger than any configuration file PowerDevil writes.
constexpr qint64 largestProfiles = 1 << 20;

const QStringList profiles{QStringLiteral("AC"), QStringLiteral("Battery"), QStringLiteral("LowBattery")};

// PowerDevil's suspend modes.
QString suspendWord(const QString& type)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("1"), QStringLiteral("suspend")},
        {QStringLiteral("2"), QStringLiteral("hibernate")},
        {QStringLiteral("4"), QStringLiteral("hybrid sleep")},
        {QStringLiteral("8"), QStringLiteral("shut down")},
        {QStringLiteral("16"), QStringLiteral("log out")},
        {QStringLiteral("32"), QStringLiteral("lock")},
        {QStringLiteral("64"), QStringLiteral("screen off")},
    };
    if (type.isEmpty())
        return words.value(QStringLiteral("1"));
    return words.value(type, QStringLiteral("action ") + printableText(type, longestName));
}

// A group's header as the file writes it ("[AC][SuspendSession]") with each part, less
// KConfig's markers ("[$i]").
QStringList groupParts(const QString& header)
{
    QStringList parts;
    qsizetype at = 0;
    while (at < header.size() && header[at] == QLatin1Char('[')) {
        const qsizetype end = header.indexOf(QLatin1Char(']'), at);
        if (end < 0)
            break;
        const QString part = header.mid(at + 1, end - at - 1);
        if (!part.startsWith(QLatin1Char('$')))
            parts << part;
        at = end + 1;
    }
    return parts;
}

using Groups = QHash<QString, QHash<QString, QString>>;

// Every group of an INI-style KConfig file, keyed by its parts joined as the file writes them.
Groups readGroups(const QByteArray& text)
{
    Groups groups;
    QString group;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            group.clear();
            for (const QString& part : groupParts(line))
                group += QLatin1Char('[') + part + QLatin1Char(']');
            if (!group.isEmpty())
                groups[group]; // an action's group is on even without keys
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0 || group.isEmpty())
            continue;
        QString key = line.left(equals).trimmed();
        if (const qsizetype marker = key.indexOf(QLatin1Char('[')); marker > 0)
            key.truncate(marker);
        groups[group][key] = line.mid(equals + 1).trimmed();
    }
    return groups;
}

// "after 900 s" from a time in the given unit; empty for none or an unusable one.
QString after(const QString& idleTime, qint64 unitsPerSecond)
{
    bool ok = false;
    const qint64 value = idleTime.toLongLong(&ok);
    if (!ok || value <= 0)
        return {};
    return QStringLiteral(" after %1 s").arg(value / unitsPerSecond);
}

} // namespace

QList<SleepSetting> powerDevilSleepSettings(const QByteArray& text)
{
    // Each action with the unit of its idle time and what it does; the suspend action says
    // that in its suspendType.
    struct Action
    {
        const char* group;
        qint64 unitsPerSecond;
        const char* does;
    };
    constexpr Action actions[] = {
        {"SuspendSession", 1000, nullptr},
        {"DimDisplay", 1000, "dim"},
        {"DPMSControl", 1, "screen off"},
    };
    const Groups groups = readGroups(text);
    QList<SleepSetting> settings;
    for (const QString& profile : profiles) {
        for (const Action& action : actions) {
            const QString group = QStringLiteral("[%1][%2]").arg(profile, QLatin1String(action.group));
            const auto found = groups.constFind(group);
            if (found == groups.constEnd())
                continue;
            const QString does = action.does ? QString::fromLatin1(action.does)
                                             : suspendWord(found->value(QStringLiteral("suspendType")));
            settings.append({QStringLiteral("KDE"), group,
                             does + after(found->value(QStringLiteral("idleTime")), action.unitsPerSecond)});
        }
    }
    return settings;
}

QList<SleepSetting> powerDevilSleepSettings()
{
    QFile file(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/powermanagementprofilesrc"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return powerDevilSleepSettings(file.read(largestProfiles));
}

} // namespace stayvane
