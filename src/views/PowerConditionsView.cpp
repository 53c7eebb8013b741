// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/PowerConditionsView.h"

#include "core/AppState.h"
#include "core/PowerConditionSettings.h"
#include "services/PowerSourceService.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/OptionRow.h"
#include "views/Theme.h"

#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace stayvane {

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
    m_percent = new QSpinBox(m_lowBatteryRow);
    m_percent->setObjectName(QStringLiteral("lowBatteryPercent"));
    m_percent->setAccessibleName(QStringLiteral("Battery limit"));
    m_percent->setFont(Theme::font(12));
    m_percent->setRange(PowerConditionSettings::lowestPercent, PowerConditionSettings::highestPercent);
    m_percent->setSingleStep(PowerConditionSettings::percentStep);
    m_percent->setSuffix(QStringLiteral(" %"));
    m_percent->setFocusPolicy(Qt::StrongFocus);
    m_lowBatteryRow->addAccessory(m_percent);
    layout->addWidget(m_mainsRow);
    layout->addWidget(new Divider(46, this));
    layout->addWidget(m_lowBatteryRow);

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
    connect(m_percent, &QSpinBox::valueChanged, this, [this](int percent) {
        PowerConditionSettings conditions = this->appState().powerConditions();
        conditions.lowBatteryPercent = percent;
        this->appState().setPowerConditions(conditions);
    });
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
    {
        const QSignalBlocker quiet(m_percent);
        m_percent->setValue(conditions.lowBatteryPercent);
    }
    if (noBattery)
        m_lowBatteryRow->setSubtitle(QStringLiteral("No battery: never stops"));
    else if (reasons.isBelowBatteryLimit())
        m_lowBatteryRow->setSubtitle(QStringLiteral("Battery at %1 %: keep-awake stopped")
                                         .arg(std::lround(power.batteryPercentage.value_or(0.0))));
    else
        m_lowBatteryRow->setSubtitle(QStringLiteral("Also ends your own keep-awake"));
}

} // namespace stayvane
