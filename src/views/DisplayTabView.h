// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

#include <QList>

class QComboBox;

namespace stayvane {

class CompactToggleStyle;
class HeaderCard;
class PanelButton;
class TextLabel;

// The Display tab: whether a virtual display exists, the configuration it is made from
// (resolution by preset, refresh rate, HiDPI), creating or removing it on its own (which
// keeps nothing awake), and whether keeping awake adds one.
class DisplayTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit DisplayTabView(AppState& appState, QWidget* parent = nullptr);

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* displayStatusCard();
    QWidget* createDisplaySection();
    QWidget* activeDisplaySection();
    QWidget* activationSection();
    QWidget* settingsRow(const QString& label, QWidget* control, QWidget* parent);
    QWidget* infoRow(const QString& label, TextLabel*& value, QWidget* parent,
                     TextLabel** labelView = nullptr);
    QWidget* thinDivider(QWidget* parent);

    void syncPresetSelection();
    void applyPreset(const QString& name);
    void setRefreshRate(int index);
    void setHiDPI(bool on);
    void createVirtualDisplay();
    void removeVirtualDisplay();

    // The preset the picker and the preset buttons show as chosen.
    QString m_selectedPreset = QStringLiteral("1080p");

    HeaderCard* m_statusCard = nullptr;
    QWidget* m_createSection = nullptr;
    QWidget* m_activeSection = nullptr;
    QComboBox* m_resolutionPicker = nullptr;
    QComboBox* m_refreshRatePicker = nullptr;
    CompactToggleStyle* m_hiDPISwitch = nullptr;
    PanelButton* m_createButton = nullptr;
    TextLabel* m_unavailableNote = nullptr;
    QList<PanelButton*> m_presetButtons;
    PanelButton* m_removeButton = nullptr;
    CompactToggleStyle* m_activationSwitch = nullptr;
    TextLabel* m_resolutionValue = nullptr;
    TextLabel* m_refreshRateValue = nullptr;
    TextLabel* m_displayIDLabel = nullptr;
    TextLabel* m_displayIDValue = nullptr;
};

} // namespace stayvane
