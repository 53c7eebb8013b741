// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppSettings.h"

#include "platform/log/Logger.h"
#include "platform/settings/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>
#include <limits>
#include <variant>

namespace stayvane {
namespace {

// Keys whose values only make sense together: a number out of its range gives every key of
// the group its default.
enum class Group
{
    none,
    display,
};

constexpr double unbounded = std::numeric_limits<double>::infinity();

// A key of the file, the field it fills, its default and, for numbers, the range of usable
// values (a NaN is outside every range).
template <typename T> struct Key
{
    QLatin1StringView name;
    T AppSettings::*field;
    T fallback;
    Group group = Group::none;
    double lowest = -unbounded;
    double highest = unbounded;
};

// A switch stored as one of two words; any other value reads as off.
struct WordKey
{
    QLatin1StringView name;
    bool AppSettings::*field;
    QLatin1StringView on;
    QLatin1StringView off;
};

using Entry = std::variant<Key<bool>, Key<qint64>, Key<double>, Key<QString>, Key<QStringList>,
                           Key<std::optional<double>>, Key<std::optional<qint64>>, WordKey>;

using namespace Qt::StringLiterals;

// Beyond any real display: a size or rate out here comes from a damaged or hand-edited file.
constexpr double largestSide = 16384;
// Bytes per second beyond any link or disk.
constexpr double largestRate = 1e12;

// Every key of the settings file. Reads follow the store's conversions: a number stored as
// text converts, a boolean stored as text is unusable.
const Entry schema[] = {
    WordKey{"operationMode"_L1, &AppSettings::automaticMode, "auto"_L1, "manual"_L1},
    Key<qint64>{"displayWidth"_L1, &AppSettings::displayWidth, 1920, Group::display, 1, largestSide},
    Key<qint64>{"displayHeight"_L1, &AppSettings::displayHeight, 1080, Group::display, 1, largestSide},
    Key<double>{"displayRefreshRate"_L1, &AppSettings::displayRefreshRate, 60.0, Group::display, 1, 1000},
    Key<bool>{"displayHiDPI"_L1, &AppSettings::displayHiDPI, true, Group::display},
    Key<bool>{"notificationsEnabled"_L1, &AppSettings::notificationsEnabled, true},
    Key<bool>{"hotkeyEnabled"_L1, &AppSettings::hotkeyEnabled, false},
    Key<bool>{"restoreLastConfig"_L1, &AppSettings::restoreLastConfig, true},
    Key<bool>{"showInDock"_L1, &AppSettings::showInTaskbar, false},
    Key<bool>{"autoActivateOnLaunch"_L1, &AppSettings::autoActivateOnLaunch, false},
    Key<bool>{"triggerMedia"_L1, &AppSettings::triggerMedia, false},
    Key<bool>{"triggerApps"_L1, &AppSettings::triggerApps, false},
    Key<bool>{"triggerFullscreen"_L1, &AppSettings::triggerFullscreen, false},
    Key<bool>{"triggerBusy"_L1, &AppSettings::triggerBusy, false},
    Key<qint64>{"busyNetworkRate"_L1, &AppSettings::busyNetworkRate, 100 * 1024, Group::none, 0, largestRate},
    Key<qint64>{"busyDiskRate"_L1, &AppSettings::busyDiskRate, 1024 * 1024, Group::none, 0, largestRate},
    Key<qint64>{"busyProcessorPercent"_L1, &AppSettings::busyProcessorPercent, 50, Group::none, 0, 100},
    Key<qint64>{"busyQuietSeconds"_L1, &AppSettings::busyQuietSeconds, 300, Group::none, 1, 86400},
    Key<bool>{"triggerScreen"_L1, &AppSettings::triggerScreen, false},
    Key<bool>{"triggerRemoteSession"_L1, &AppSettings::triggerRemoteSession, false},
    // Absent from the files of earlier versions, which get the default: no display.
    Key<bool>{"virtualDisplayOnActivation"_L1, &AppSettings::virtualDisplayOnActivation, false},
    Key<bool>{"notifyAutomaticRows"_L1, &AppSettings::notifyAutomaticRows, false},
    Key<bool>{"onlyOnMainsPower"_L1, &AppSettings::onlyOnMainsPower, false},
    Key<bool>{"stopOnLowBattery"_L1, &AppSettings::stopOnLowBattery, false},
    Key<qint64>{"lowBatteryPercent"_L1, &AppSettings::lowBatteryPercent, 20, Group::none,
                PowerConditionSettings::lowestPercent, PowerConditionSettings::highestPercent},
    Key<bool>{"stopWhenLidClosedOnBattery"_L1, &AppSettings::stopWhenLidClosedOnBattery, true},
    Key<qint64>{"lidClosedOnBatteryMinutes"_L1, &AppSettings::lidClosedOnBatteryMinutes, 15, Group::none, 0,
                PowerConditionSettings::longestLidClosedMinutes},
    Key<bool>{"stopWhenHot"_L1, &AppSettings::stopWhenHot, true},
    Key<qint64>{"hotProcessorCelsius"_L1, &AppSettings::hotProcessorCelsius, 95, Group::none,
                PowerConditionSettings::lowestHotCelsius, PowerConditionSettings::highestHotCelsius},
    Key<QString>{"activationDuration"_L1, &AppSettings::activationDuration, QString()},
    Key<QStringList>{"triggerAppNames"_L1, &AppSettings::triggerAppNames, QStringList()},
    Key<bool>{"triggerSchedule"_L1, &AppSettings::triggerSchedule, false},
    Key<QStringList>{"triggerScheduleHours"_L1, &AppSettings::triggerScheduleHours, QStringList()},
    Key<bool>{"lastActive"_L1, &AppSettings::lastActive, false},
    Key<std::optional<double>>{"lastActiveUntil"_L1, &AppSettings::lastActiveUntil, std::nullopt},
    // Written by the audio service at once, before the step it guards.
    Key<std::optional<qint64>>{"audioOriginalOutputDeviceID"_L1, &AppSettings::audioOriginalOutputDevice,
                               std::nullopt, Group::none, 0, 4294967295.0},
    Key<bool>{"audioCaptureSinkWanted"_L1, &AppSettings::audioCaptureSinkWanted, false},
};

// A hand-edited value shown in a log line: compact, and never longer than a line.
QString describeStoredValue(const QJsonValue& value)
{
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    if (text.size() > 64)
        text = text.left(64) + QStringLiteral("...");
    return text;
}

template <typename T> bool inRange(const Key<T>& key, double value)
{
    return value >= key.lowest && value <= key.highest;
}

// Reads one key into its field, an unusable value as the default; false for a number out of
// its range.
struct Reader
{
    const SettingsStore& store;
    AppSettings& settings;

    bool operator()(const Key<bool>& key) const
    {
        settings.*key.field = store.boolForKey(key.name).value_or(key.fallback);
        return true;
    }
    bool operator()(const Key<qint64>& key) const
    {
        // The store reads an absent number as 0, which some ranges hold.
        if (!store.value(key.name)) {
            settings.*key.field = key.fallback;
            return false;
        }
        const qint64 value = store.integerForKey(key.name);
        const bool usable = inRange(key, double(value));
        settings.*key.field = usable ? value : key.fallback;
        return usable;
    }
    bool operator()(const Key<double>& key) const
    {
        const double value = store.doubleForKey(key.name);
        const bool usable = inRange(key, value);
        settings.*key.field = usable ? value : key.fallback;
        return usable;
    }
    bool operator()(const Key<QString>& key) const
    {
        settings.*key.field = store.stringForKey(key.name).value_or(key.fallback);
        return true;
    }
    bool operator()(const Key<QStringList>& key) const
    {
        settings.*key.field = store.stringListForKey(key.name);
        return true;
    }
    bool operator()(const Key<std::optional<double>>& key) const
    {
        const auto value = store.value(key.name);
        settings.*key.field = value && value->isDouble() ? std::optional(value->toDouble()) : key.fallback;
        return true;
    }
    // An identifier: only a whole number in range is one; any other value (only possible by
    // editing the file) is logged and read as none.
    bool operator()(const Key<std::optional<qint64>>& key) const
    {
        settings.*key.field = key.fallback;
        const auto value = store.value(key.name);
        if (!value)
            return true;
        const double number = value->isDouble() ? value->toDouble() : std::nan("");
        if (inRange(key, number) && std::floor(number) == number) {
            settings.*key.field = qint64(number);
            return true;
        }
        Logger::shared().error(QStringLiteral("Discarded invalid ") + key.name + QStringLiteral(": ") +
                               describeStoredValue(*value));
        return false;
    }
    bool operator()(const WordKey& key) const
    {
        settings.*key.field = store.stringForKey(key.name) == key.on;
        return true;
    }
};

struct Writer
{
    const AppSettings& settings;
    SettingsStore& store;

    void operator()(const Key<bool>& key) const { store.setBool(key.name, settings.*key.field); }
    void operator()(const Key<qint64>& key) const { store.setInteger(key.name, settings.*key.field); }
    void operator()(const Key<double>& key) const { store.setDouble(key.name, settings.*key.field); }
    void operator()(const Key<QString>& key) const
    {
        if (const QString& value = settings.*key.field; !value.isEmpty())
            store.setString(key.name, value);
        else
            store.removeValue(key.name);
    }
    void operator()(const Key<QStringList>& key) const { store.setStringList(key.name, settings.*key.field); }
    template <typename T> void operator()(const Key<std::optional<T>>& key) const
    {
        if (const auto& value = settings.*key.field)
            store.setValue(key.name, *value);
        else
            store.removeValue(key.name);
    }
    void operator()(const WordKey& key) const
    {
        store.setString(key.name, settings.*key.field ? key.on : key.off);
    }
};

struct Fallback
{
    AppSettings& settings;
    template <typename T> void operator()(const Key<T>& key) const { settings.*key.field = key.fallback; }
    void operator()(const WordKey& key) const { settings.*key.field = false; }
};

Group groupOf(const Entry& entry)
{
    return std::visit(
        [](const auto& key) {
            if constexpr (requires { key.group; })
                return key.group;
            else
                return Group::none;
        },
        entry);
}

} // namespace

AppSettings::AppSettings()
{
    for (const Entry& entry : schema)
        std::visit(Fallback{*this}, entry);
}

AppSettings AppSettings::load(const SettingsStore& store)
{
    AppSettings settings;
    bool displayInRange = true;
    for (const Entry& entry : schema) {
        const bool inRange = std::visit(Reader{store, settings}, entry);
        if (groupOf(entry) == Group::display && !inRange)
            displayInRange = false;
    }
    if (!displayInRange)
        settings.setDisplayConfig(AppSettings().displayConfig());
    return settings;
}

void AppSettings::save(SettingsStore& store) const
{
    SettingsBatch batch(store);
    for (const Entry& entry : schema)
        std::visit(Writer{*this, store}, entry);
}

DisplayConfig AppSettings::displayConfig() const
{
    return {displayWidth, displayHeight, displayRefreshRate, displayHiDPI};
}

void AppSettings::setDisplayConfig(const DisplayConfig& display)
{
    displayWidth = display.width;
    displayHeight = display.height;
    displayRefreshRate = display.refreshRate;
    displayHiDPI = display.hiDPI;
}

PowerConditionSettings AppSettings::powerConditions() const
{
    return {onlyOnMainsPower,
            stopOnLowBattery,
            static_cast<int>(lowBatteryPercent),
            stopWhenLidClosedOnBattery,
            static_cast<int>(lidClosedOnBatteryMinutes),
            stopWhenHot,
            static_cast<int>(hotProcessorCelsius)};
}

BusyThresholds AppSettings::busyThresholds() const
{
    return {uint64_t(busyNetworkRate), uint64_t(busyDiskRate), int(busyProcessorPercent),
            std::chrono::seconds(busyQuietSeconds)};
}

void AppSettings::setBusyThresholds(const BusyThresholds& levels)
{
    busyNetworkRate = qint64(levels.networkRate);
    busyDiskRate = qint64(levels.diskRate);
    busyProcessorPercent = levels.processorPercent;
    busyQuietSeconds = std::chrono::duration_cast<std::chrono::seconds>(levels.quietTime).count();
}

void AppSettings::setPowerConditions(const PowerConditionSettings& conditions)
{
    onlyOnMainsPower = conditions.onlyOnMainsPower;
    stopOnLowBattery = conditions.stopOnLowBattery;
    lowBatteryPercent = conditions.lowBatteryPercent;
    stopWhenLidClosedOnBattery = conditions.stopWhenLidClosedOnBattery;
    lidClosedOnBatteryMinutes = conditions.lidClosedOnBatteryMinutes;
    stopWhenHot = conditions.stopWhenHot;
    hotProcessorCelsius = conditions.hotProcessorCelsius;
}

AudioRecovery AppSettings::audioRecovery() const
{
    return {uint32_t(audioOriginalOutputDevice.value_or(0)), audioCaptureSinkWanted};
}

void AppSettings::setAudioRecovery(const AudioRecovery& recovery)
{
    audioOriginalOutputDevice = recovery.originalOutputDevice != 0
                                    ? std::optional(qint64(recovery.originalOutputDevice))
                                    : std::nullopt;
    audioCaptureSinkWanted = recovery.captureSinkWanted;
}

} // namespace stayvane
