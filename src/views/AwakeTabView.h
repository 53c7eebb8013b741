// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "views/AppStateView.h"

class QVBoxLayout;

namespace stayvane {

class AppListEditor;
class BusyLevelsEditor;
class DurationPicker;
class HeaderCard;
class OptionRow;
class PowerConditionsView;
class TextLabel;

// The Awake tab: one master switch for every keep-awake measure of the sleep service, with
// how long it keeps awake, one switch per measure, and a warning naming each measure that
// is on but not held. It talks to the sleep service directly, never creating or removing
// the virtual display.
class AwakeTabView : public AppStateView
{
    Q_OBJECT
public:
    explicit AwakeTabView(AppState& appState, QWidget* parent = nullptr);

    static inline const QString systemSleepSubtitle = QStringLiteral("Keep computer from sleeping");
    // GNOME holds off its idle suspend for a session that is kept from going idle, or for a
    // suspend inhibitor that also refuses the user's own suspend: only the first is asked for.
    static inline const QString gnomeSystemSleepSubtitle =
        QStringLiteral("GNOME can only do this by keeping the screen on too");
    // What the rows never hold off.
    static inline const QString measuresNote =
        QStringLiteral("These hold off idle sleep and the lid only: a suspend, shutdown or restart you ask "
                       "for still happens at once.");
    static inline const QString lidSleepSubtitle = QStringLiteral("Keep running with the lid closed");
    static inline const QString mediaTriggerSubtitle =
        QStringLiteral("Keep awake while a media player plays");
    static inline const QString noLidSubtitle = QStringLiteral("This computer has no lid");
    static inline const QString appsTriggerSubtitle = QStringLiteral("Keep awake while one of these runs");
    static inline const QString fullscreenTriggerSubtitle =
        QStringLiteral("Keep awake while a fullscreen window has the focus");
    static inline const QString scheduleTriggerSubtitle = QStringLiteral("Keep awake during these hours");
    static inline const QString busyTriggerSubtitle =
        QStringLiteral("Keep awake while the network, disk or processor is busy");
    static inline const QString screenTriggerSubtitle =
        QStringLiteral("Keep awake while an external screen is connected");
    static inline const QString remoteTriggerSubtitle =
        QStringLiteral("Keep awake while an SSH or remote desktop session is open");

protected:
    void refresh() override;

private:
    QWidget* masterToggleCard();
    QWidget* optionsSection();
    // The triggers, one row each.
    QWidget* automaticSection();
    void addAppAndFullscreenRows(QWidget* card);
    void refreshAppAndFullscreenRows();
    void addScheduleRow(QWidget* card);
    void refreshScheduleRow();
    void addBusyRow(QWidget* card);
    void refreshBusyRow();
    void addScreenRow(QWidget* card);
    void refreshScreenRow();
    void addRemoteRow(QWidget* card);
    void refreshRemoteRow();
    QWidget* unheldWarningRow(QWidget* parent);
    void setMasterSwitch(bool on);
    QString keptAwakeSubtitle() const;
    void setScreenSaverAndLock(bool on);

    HeaderCard* m_masterCard = nullptr;
    DurationPicker* m_durationPicker = nullptr;
    OptionRow* m_displaySleepRow = nullptr;
    OptionRow* m_systemSleepRow = nullptr;
    OptionRow* m_screenSaverRow = nullptr;
    OptionRow* m_lidSleepRow = nullptr;
    QVBoxLayout* m_automaticRows = nullptr;
    OptionRow* m_lidTriggerRow = nullptr;
    PowerConditionsView* m_powerConditions = nullptr;
    // The trigger rows' subtitles name what holds while the trigger does: what plays, when
    // the active hours end, what is busy, the screen.
    OptionRow* m_mediaTriggerRow = nullptr;
    OptionRow* m_appsTriggerRow = nullptr;
    AppListEditor* m_appListEditor = nullptr;
    OptionRow* m_fullscreenTriggerRow = nullptr;
    OptionRow* m_scheduleTriggerRow = nullptr;
    AppListEditor* m_scheduleEditor = nullptr;
    OptionRow* m_busyTriggerRow = nullptr;
    BusyLevelsEditor* m_busyLevels = nullptr;
    OptionRow* m_screenTriggerRow = nullptr;
    OptionRow* m_remoteTriggerRow = nullptr;
    TextLabel* m_measuresNote = nullptr;
    // Shown while a measure that is switched on is not held, one line per measure, led by
    // why the last activation failed until one works.
    QWidget* m_unheldWarning = nullptr;
    TextLabel* m_unheldText = nullptr;
};

} // namespace stayvane
