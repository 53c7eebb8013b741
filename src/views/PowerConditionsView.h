// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

class QSpinBox;

namespace stayvane {

class OptionRow;

// The rows of the power conditions: "Only on mains power" and "Stop below N % battery"
// with the percentage in a spin box. Their subtitles say what the conditions do now, and
// that they never hold anything back on a machine without a battery.
class PowerConditionsView : public AppStateView
{
    Q_OBJECT
public:
    explicit PowerConditionsView(AppState& appState, QWidget* parent = nullptr);

    OptionRow& mainsRow() const { return *m_mainsRow; }
    OptionRow& lowBatteryRow() const { return *m_lowBatteryRow; }
    QSpinBox& lowBatteryPercent() const { return *m_percent; }

protected:
    void refresh() override;

private:
    OptionRow* m_mainsRow = nullptr;
    OptionRow* m_lowBatteryRow = nullptr;
    QSpinBox* m_percent = nullptr;
};

} // namespace stayvane
