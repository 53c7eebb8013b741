// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PowerConditionsView.h"

#include "core/AppState.h"
#include "core/PowerConditionSettings.h"
#include "services/PowerSourceService.h"
#include "services/SystemMonitorService.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/OptionRow.h"
#include "views/Theme.h"

#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace stayvane {
namespace {

QSpinBox* addSpinBox(OptionRow* row, const QString& name, const QString& accessibleName, int lowest,
                     int highest, const QString& suffix)
{
    auto* box = new QSpinBox(row);
    box->setObjectName(name);
    box->setAccessibleName(accessibleName);
    box->setFont(Theme::font(12));
    box->setRange(lowest, highest);
    box->setSuffix(suffix);
    box->setFocusPolicy(Qt::StrongFocus);
    row->addAccessory(box);
    return box;
}

void setQuietly(QSpinBox* box, int value)
{
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

} // namespace

PowerConditionsView::PowerConditionsView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("powerConditionsView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The spin box takes room from the texts: they wrap rather than widening the panel.
    OptionRow::Look wrapping;
    wrapping.wrapsText = true;
    m_mainsRow = new OptionRow(QStringLiteral("bolt.circle"), QStringLiteral("Only on mains power"),
                               QString(), wrapping, this);
    m_lowBatteryRow = new OptionRow(QStringLiteral("battery.100"), QString(), QString(), wrapping, this);
    m_percent = addSpinBox(m_lowBatteryRow, QStringLiteral("lowBatteryPercent"),
                           QStringLiteral("Battery limit"), PowerConditionSettings::lowestPercent,
                           PowerConditionSettings::highestPercent, QStringLiteral(" %"));
    m_percent->setSingleStep(PowerConditionSettings::percentStep);
    m_lidClosedRow = new OptionRow(QStringLiteral("laptopcomputer"), QString(), QString(), wrapping, this);
    m_minutes = addSpinBox(m_lidClosedRow, QStringLiteral("lidClosedOnBatteryMinutes"),
                           QStringLiteral("Minutes with the lid closed on battery"), 0,
                           PowerConditionSettings::longestLidClosedMinutes, QStringLiteral(" min"));
    m_hotRow = new OptionRow(QStringLiteral("thermometer.medium"), QString(), QString(), wrapping, this);
    m_celsius = addSpinBox(m_hotRow, QStringLiteral("hotProcessorCelsius"), QStringLiteral("Heat limit"),
                           PowerConditionSettings::lowestHotCelsius,
                           PowerConditionSettings::highestHotCelsius, QStringLiteral(" °C"));
    layout->addWidget(m_mainsRow);
    layout->addWidget(new Divider(46, this));
    layout->addWidget(m_lowBatteryRow);
    layout->addWidget(new Divider(46, this));
    layout->addWidget(m_lidClosedRow);
    layout->addWidget(new Divider(46, this));
    layout->addWidget(m_hotRow);

    connect(&m_mainsRow->toggle(), &CompactToggleStyle::switched, this, [this](bool on) {
        PowerConditionSettings conditions = this->appState().powerConditions();
        conditions.onlyOnMainsPower = on;
        this->appState().setPowerConditions(conditions);
    });
    connect(&m_lowBatteryRow->toggle(), &CompactToggleStyle::switched, this, [this](bool on) {
        PowerConditionSettings conditions = this->appState().powerConditions();
        conditions.stopOnLowBattery = on;
        this->appState().setPowerConditions(conditions);
    });
    const auto changeWith = [this](auto field) {
        return [this, field](auto value) {
            PowerConditionSettings conditions = this->appState().powerConditions();
            conditions.*field = value;
            this->appState().setPowerConditions(conditions);
        };
    };
    connect(m_percent, &QSpinBox::valueChanged, this, changeWith(&PowerConditionSettings::lowBatteryPercent));
    connect(&m_lidClosedRow->toggle(), &CompactToggleStyle::switched, this,
            changeWith(&PowerConditionSettings::stopWhenLidClosedOnBattery));
    connect(m_minutes, &QSpinBox::valueChanged, this,
            changeWith(&PowerConditionSettings::lidClosedOnBatteryMinutes));
    connect(&m_hotRow->toggle(), &CompactToggleStyle::switched, this,
            changeWith(&PowerConditionSettings::stopWhenHot));
    connect(m_celsius, &QSpinBox::valueChanged, this,
            changeWith(&PowerConditionSettings::hotProcessorCelsius));
    refresh();
}

void PowerConditionsView::refresh()
{
    const PowerConditionSettings conditions = appState().powerConditions();
    const KeepAwakeReasons& reasons = appState().reasons();
    const PowerSourceState& power = appState().powerSourceService().powerSource();
    const bool noBattery = power.isKnown && !power.hasBattery();

    m_mainsRow->toggle().setOn(conditions.onlyOnMainsPower);
    if (noBattery)
        m_mainsRow->setSubtitle(QStringLiteral("No battery: never pauses"));
    else if (reasons.isOffMains())
        m_mainsRow->setSubtitle(QStringLiteral("On battery: automatic rows paused"));
    else
        m_mainsRow->setSubtitle(QStringLiteral("Automatic rows pause on battery"));

    m_lowBatteryRow->toggle().setOn(conditions.stopOnLowBattery);
    m_lowBatteryRow->setTitle(QStringLiteral("Stop below %1 % battery").arg(conditions.lowBatteryPercent));
    setQuietly(m_percent, conditions.lowBatteryPercent);
    if (noBattery)
        m_lowBatteryRow->setSubtitle(QStringLiteral("No battery: never stops"));
    else if (reasons.isBelowBatteryLimit())
        m_lowBatteryRow->setSubtitle(QStringLiteral("Battery at %1 %: keep-awake stopped")
                                         .arg(std::lround(power.batteryPercentage.value_or(0.0))));
    else
        m_lowBatteryRow->setSubtitle(QStringLiteral("Also ends your own keep-awake"));

    // Figures and their units stay on one line when the texts wrap.
    const QString minutes = QStringLiteral("%1\u00a0min").arg(conditions.lidClosedOnBatteryMinutes);
    m_lidClosedRow->toggle().setOn(conditions.stopWhenLidClosedOnBattery);
    m_lidClosedRow->setTitle(QStringLiteral("Stop when closed on battery"));
    setQuietly(m_minutes, conditions.lidClosedOnBatteryMinutes);
    if (reasons.isLidGuardHolding())
        m_lidClosedRow->setSubtitle(QStringLiteral("Closed on battery: keep-awake stopped"));
    else if (reasons.isInBag())
        m_lidClosedRow->setSubtitle(QStringLiteral("Closed on battery now: stops after ") + minutes);
    else
        m_lidClosedRow->setSubtitle((conditions.lidClosedOnBatteryMinutes == 0
                                         ? QStringLiteral("At once")
                                         : QStringLiteral("After ") + minutes) +
                                    QStringLiteral("; not with an external screen"));

    m_hotRow->toggle().setOn(conditions.stopWhenHot);
    m_hotRow->setTitle(QStringLiteral("Stop when too hot"));
    setQuietly(m_celsius, conditions.hotProcessorCelsius);
    // Unsampled, the last temperature may be long gone.
    if (reasons.isTooHot() && appState().systemMonitorService().isWatched())
        m_hotRow->setSubtitle(QStringLiteral("Processor at %1\u00a0°C: keep-awake held back")
                                  .arg(std::lround(reasons.processorTemperature().value_or(0.0))));
    else
        m_hotRow->setSubtitle(QStringLiteral("Above %1\u00a0°C; automatic rows resume once cooled")
                                  .arg(conditions.hotProcessorCelsius));
}

} // namespace stayvane
