// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

class QSpinBox;

namespace stayvane {

class OptionRow;

// The rows of the power conditions: "Only on mains power", "Stop below N % battery", the lid
// guard ("Stop N min after the lid closes on battery") and the heat guard ("Stop above N °C"),
// each figure in a spin box. Their subtitles say what the conditions do now, and that the
// battery ones never hold anything back on a machine without a battery.
class PowerConditionsView : public AppStateView
{
    Q_OBJECT
public:
    explicit PowerConditionsView(AppState& appState, QWidget* parent = nullptr);

    OptionRow& mainsRow() const { return *m_mainsRow; }
    OptionRow& lowBatteryRow() const { return *m_lowBatteryRow; }
    QSpinBox& lowBatteryPercent() const { return *m_percent; }
    OptionRow& lidClosedRow() const { return *m_lidClosedRow; }
    QSpinBox& lidClosedMinutes() const { return *m_minutes; }
    OptionRow& hotRow() const { return *m_hotRow; }
    QSpinBox& hotCelsius() const { return *m_celsius; }

protected:
    void refresh() override;

private:
    OptionRow* m_mainsRow = nullptr;
    OptionRow* m_lowBatteryRow = nullptr;
    QSpinBox* m_percent = nullptr;
    OptionRow* m_lidClosedRow = nullptr;
    QSpinBox* m_minutes = nullptr;
    OptionRow* m_hotRow = nullptr;
    QSpinBox* m_celsius = nullptr;
};

} // namespace stayvane
