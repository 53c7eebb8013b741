// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

class QSpinBox;

namespace stayvane {

// The levels of the "Until the job is done" row, under it: network and disk rates, processor
// load, each "Off" at 0, and the quiet time before the row lets go. A change is stored at once.
class BusyLevelsEditor : public AppStateView
{
    Q_OBJECT
public:
    explicit BusyLevelsEditor(AppState& appState, QWidget* parent = nullptr);

protected:
    void refresh() override;

private:
    QSpinBox* addLevel(const QString& name, const QString& label, const QString& suffix, int highest,
                       bool canBeOff);
    void store();

    QSpinBox* m_network = nullptr;
    QSpinBox* m_disk = nullptr;
    QSpinBox* m_processor = nullptr;
    QSpinBox* m_quietMinutes = nullptr;
};

} // namespace stayvane
