// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

class QVBoxLayout;

namespace stayvane {

class CompactToggleStyle;
class HeaderCard;
class OptionRow;
class PowerConditionsView;
class SymbolView;
class TextLabel;

// The Awake tab: one master switch for every keep-awake measure of the sleep service,
// one switch per measure, and a warning naming each measure that is on but not held. It
// talks to the sleep service directly, never creating or removing the virtual display.
class AwakeTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit AwakeTabView(AppState& appState, QWidget* parent = nullptr);

    CompactToggleStyle& masterSwitch() const;
    const SymbolView& masterSymbol() const;
    QString masterTitle() const;
    QString masterSubtitle() const;
    OptionRow& displaySleepRow() const { return *m_displaySleepRow; }
    OptionRow& systemSleepRow() const { return *m_systemSleepRow; }
    OptionRow& screenSaverRow() const { return *m_screenSaverRow; }
    OptionRow& lidSleepRow() const { return *m_lidSleepRow; }
    OptionRow& lidTriggerRow() const { return *m_lidTriggerRow; }
    PowerConditionsView& powerConditions() const { return *m_powerConditions; }
    // Its subtitle names what plays while the trigger holds.
    OptionRow& mediaTriggerRow() const { return *m_mediaTriggerRow; }
    // Shown while a measure that is switched on is not held: one line per measure.
    const QWidget& unheldWarning() const { return *m_unheldWarning; }
    QString unheldWarningText() const;

    static inline const QString lidSleepSubtitle = QStringLiteral("Keep running with the lid closed");
    static inline const QString mediaTriggerSubtitle =
        QStringLiteral("Keep awake while a media player plays");
    static inline const QString noLidSubtitle = QStringLiteral("This computer has no lid");

protected:
    void refresh() override;

private:
    QWidget* masterToggleCard();
    QWidget* optionsSection();
    // The triggers, one row each.
    QWidget* automaticSection();
    QWidget* unheldWarningRow(QWidget* parent);
    void setMasterSwitch(bool on);
    QString keptAwakeSubtitle() const;
    void setScreenSaverAndLock(bool on);

    HeaderCard* m_masterCard = nullptr;
    OptionRow* m_displaySleepRow = nullptr;
    OptionRow* m_systemSleepRow = nullptr;
    OptionRow* m_screenSaverRow = nullptr;
    OptionRow* m_lidSleepRow = nullptr;
    QVBoxLayout* m_automaticRows = nullptr;
    OptionRow* m_lidTriggerRow = nullptr;
    PowerConditionsView* m_powerConditions = nullptr;
    OptionRow* m_mediaTriggerRow = nullptr;
    QWidget* m_unheldWarning = nullptr;
    TextLabel* m_unheldText = nullptr;
};

} // namespace stayvane
