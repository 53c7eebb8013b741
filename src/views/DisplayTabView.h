// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

#include <QList>

class QComboBox;

namespace stayvane {

class CompactToggleStyle;
class HeaderCard;
class PanelButton;
class SymbolView;
class TextLabel;

// The Display tab: whether a virtual display exists, the configuration it is made from
// (resolution by preset, refresh rate, HiDPI), creating or removing it on its own (which
// keeps nothing awake), and whether keeping awake adds one.
class DisplayTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit DisplayTabView(AppState& appState, QWidget* parent = nullptr);

    // The preset the picker and the preset buttons show as chosen.
    const QString& selectedPreset() const { return m_selectedPreset; }

    const SymbolView& statusSymbol() const;
    QString statusTitle() const;
    QString statusSubtitle() const;
    QWidget& createSection() const { return *m_createSection; }
    QWidget& activeSection() const { return *m_activeSection; }
    QComboBox& resolutionPicker() const { return *m_resolutionPicker; }
    QComboBox& refreshRatePicker() const { return *m_refreshRatePicker; }
    CompactToggleStyle& hiDPISwitch() const { return *m_hiDPISwitch; }
    PanelButton& createButton() const { return *m_createButton; }
    const QList<PanelButton*>& presetButtons() const { return m_presetButtons; }
    PanelButton& removeButton() const { return *m_removeButton; }
    // The values of the Active Display card: resolution, refresh rate, and the display's
    // name or identifier.
    QStringList infoValues() const;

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
