// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AwakeTabView.h"

#include "core/AppState.h"
#include "platform/session/CurrentDesktop.h"
#include "services/AppRunningWatcher.h"
#include "services/FullscreenWatcher.h"
#include "services/LidMonitor.h"
#include "services/MachineBusyWatcher.h"
#include "services/MediaPlaybackWatcher.h"
#include "services/RemoteSessionWatcher.h"
#include "services/ScheduleTrigger.h"
#include "services/ScreenConnectedWatcher.h"
#include "services/SleepService.h"
#include "views/AppListEditor.h"
#include "views/BusyLevelsEditor.h"
#include "views/Card.h"
#include "views/CompactToggleStyle.h"
#include "views/Divider.h"
#include "views/DurationPicker.h"
#include "views/HeaderCard.h"
#include "views/OptionRow.h"
#include "views/PowerConditionsView.h"
#include "views/SectionCaption.h"
#include "views/SymbolView.h"
#include "views/TextLabel.h"

#include <QVBoxLayout>

namespace stayvane {
namespace {

// What a trigger row names while it holds can be long (a player, the hours, what is busy):
// the row wraps rather than widening the panel.
OptionRow::Look wrapping()
{
    OptionRow::Look look;
    look.wrapsText = true;
    return look;
}

// A trigger's row, whose switch turns the trigger on and off.
OptionRow* triggerRow(AppState& state, Trigger trigger, const QString& icon, const QString& title,
                      const QString& subtitle, const OptionRow::Look& look, QWidget* card)
{
    auto* row = new OptionRow(icon, title, subtitle, look, card);
    QObject::connect(&row->toggle(), &CompactToggleStyle::switched, row,
                     [&state, trigger](bool on) { state.setTriggerEnabled(trigger, on); });
    return row;
}

// The row's switch, and what holds or else idleSubtitle.
void refreshTriggerRow(OptionRow* row, const AppState& state, Trigger trigger, const KeepAwakeTrigger& source,
                       const QString& idleSubtitle)
{
    row->toggle().setOn(state.isTriggerEnabled(trigger));
    row->setSubtitle(source.isHolding() ? source.holdingLabel() : idleSubtitle);
}

bool onGnome()
{
    return currentDesktopNames().contains(QStringLiteral("GNOME"), Qt::CaseInsensitive);
}

} // namespace

// Lays out the awake tab as a master card, options for single measures and automatic triggers,
// then keeps them in step with the state. Switches write to the sleep service or to AppState, and
// refresh() reads both back, so rows show the stored state and not merely the last click. The
// master switch goes through AppState, because turning it on also times the activation, while the
// option rows set the sleep service directly. refresh() dereferences what the section builders
// create, so the constructor calls it last; this direct call does not count in refreshCount().
AwakeTabView::AwakeTabView(AppState& appState, QWidget* parent) : AppStateView(appState, parent)
{
    setObjectName(QStringLiteral("awakeTabView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(masterToggleCard());
    layout->addWidget(optionsSection());
    layout->addWidget(automaticSection());
    refresh();
}

QWidget* AwakeTabView::masterToggleCard()
{
    m_masterCard = new HeaderCard(QStringLiteral("moon.zzz"), HeaderCard::Accessory::toggle, this);
    m_masterCard->setObjectName(QStringLiteral("masterCard"));
    CompactToggleStyle& toggle = *m_masterCard->toggle();
    toggle.setObjectName(QStringLiteral("masterSwitch"));
    toggle.setAccessibleName(QStringLiteral("Keep awake"));
    connect(&toggle, &CompactToggleStyle::switched, this, &AwakeTabView::setMasterSwitch);
    m_durationPicker = new DurationPicker(m_masterCard);
    m_durationPicker->setObjectName(QStringLiteral("durationPicker"));
    m_masterCard->setFooter(m_durationPicker);
    connect(m_durationPicker, &DurationPicker::chosen, this,
            [this](const ActivationDuration& duration) { appState().setActivationDuration(duration); });
    return m_masterCard;
}

QWidget* AwakeTabView::optionsSection()
{
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(sectionCaption(QStringLiteral("Options"), section));

    auto* card = new Card(10, NamedColor::controlBackground, 1.0, section);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_displaySleepRow = new OptionRow(QStringLiteral("display"), QStringLiteral("Prevent Display Sleep"),
                                      QStringLiteral("Keep screen on"), card);
    m_displaySleepRow->setObjectName(QStringLiteral("displaySleepRow"));
    OptionRow::Look wrapping;
    wrapping.wrapsText = true;
    m_systemSleepRow =
        new OptionRow(QStringLiteral("laptopcomputer"), QStringLiteral("Prevent System Sleep"),
                      onGnome() ? gnomeSystemSleepSubtitle : systemSleepSubtitle, wrapping, card);
    m_systemSleepRow->setObjectName(QStringLiteral("systemSleepRow"));
    m_screenSaverRow = new OptionRow(QStringLiteral("cursorarrow.motionlines"),
                                     QStringLiteral("Prevent Screen Saver & Lock"),
                                     QStringLiteral("Simulate user activity"), card);
    m_screenSaverRow->setObjectName(QStringLiteral("screenSaverRow"));
    rows->addWidget(m_displaySleepRow);
    rows->addWidget(new Divider(46, card));
    rows->addWidget(m_systemSleepRow);
    rows->addWidget(new Divider(46, card));
    rows->addWidget(m_screenSaverRow);
    m_lidSleepRow = new OptionRow(QStringLiteral("laptopcomputer"), QStringLiteral("Prevent Lid Sleep"),
                                  lidSleepSubtitle, card);
    m_lidSleepRow->setObjectName(QStringLiteral("lidSleepRow"));
    rows->addWidget(new Divider(46, card));
    rows->addWidget(m_lidSleepRow);
    layout->addWidget(card);
    m_measuresNote = new TextLabel(measuresNote, 10, QFont::Normal, NamedColor::secondaryLabel, section);
    m_measuresNote->setObjectName(QStringLiteral("measuresNote"));
    m_measuresNote->setWordWrap(true);
    m_measuresNote->setContentsMargins(12, 2, 12, 0);
    layout->addWidget(m_measuresNote);
    layout->addWidget(unheldWarningRow(section));

    SleepService& sleep = appState().sleepService();
    connect(&m_displaySleepRow->toggle(), &CompactToggleStyle::switched, this,
            [&sleep](bool on) { sleep.setPreventDisplaySleep(on); });
    connect(&m_systemSleepRow->toggle(), &CompactToggleStyle::switched, this,
            [&sleep](bool on) { sleep.setPreventSystemSleep(on); });
    connect(&m_screenSaverRow->toggle(), &CompactToggleStyle::switched, this,
            &AwakeTabView::setScreenSaverAndLock);
    connect(&m_lidSleepRow->toggle(), &CompactToggleStyle::switched, this,
            [&sleep](bool on) { sleep.setPreventLidSleep(on); });
    return section;
}

QWidget* AwakeTabView::automaticSection()
{
    auto* card = new Card(10);
    m_automaticRows = new QVBoxLayout(card);
    m_automaticRows->setContentsMargins(0, 0, 0, 0);
    m_automaticRows->setSpacing(0);
    m_lidTriggerRow = triggerRow(
        appState(), Trigger::lid, QStringLiteral("laptopcomputer"), QStringLiteral("When the lid closes"),
        QStringLiteral("Keep awake while the lid is closed"), OptionRow::Look(), card);
    m_lidTriggerRow->setObjectName(QStringLiteral("lidTriggerRow"));
    m_automaticRows->addWidget(m_lidTriggerRow);
    m_mediaTriggerRow =
        triggerRow(appState(), Trigger::media, QStringLiteral("speaker.wave.2"),
                   QStringLiteral("While media is playing"), mediaTriggerSubtitle, wrapping(), card);
    m_mediaTriggerRow->setObjectName(QStringLiteral("mediaTriggerRow"));
    m_automaticRows->addWidget(m_mediaTriggerRow);
    addAppAndFullscreenRows(card);
    addScheduleRow(card);
    addBusyRow(card);
    addScreenRow(card);
    addRemoteRow(card);
    // The conditions on the power supply close the section: they hold back every row above.
    m_powerConditions = new PowerConditionsView(appState(), card);
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_powerConditions);
    return captionedSection(QStringLiteral("Automatic"), card, this);
}

void AwakeTabView::addAppAndFullscreenRows(QWidget* card)
{
    m_appsTriggerRow =
        triggerRow(appState(), Trigger::apps, QStringLiteral("app.fill"),
                   QStringLiteral("While these apps run"), appsTriggerSubtitle, wrapping(), card);
    m_appsTriggerRow->setObjectName(QStringLiteral("appsTriggerRow"));
    m_appListEditor = new AppListEditor(appState(), card);
    m_fullscreenTriggerRow = triggerRow(appState(), Trigger::fullscreen, QStringLiteral("display"),
                                        QStringLiteral("When a fullscreen window is focused"),
                                        fullscreenTriggerSubtitle, wrapping(), card);
    m_fullscreenTriggerRow->setObjectName(QStringLiteral("fullscreenTriggerRow"));
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_appsTriggerRow);
    m_automaticRows->addWidget(m_appListEditor);
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_fullscreenTriggerRow);
}

void AwakeTabView::refreshAppAndFullscreenRows()
{
    refreshTriggerRow(m_appsTriggerRow, appState(), Trigger::apps, appState().appRunningWatcher(),
                      appsTriggerSubtitle);

    const FullscreenWatcher& fullscreen = appState().fullscreenWatcher();
    const bool available = fullscreen.isAvailable();
    m_fullscreenTriggerRow->toggle().setEnabled(available);
    m_fullscreenTriggerRow->toggle().setOn(available && appState().isTriggerEnabled(Trigger::fullscreen));
    if (!available)
        m_fullscreenTriggerRow->setSubtitle(fullscreen.unavailableReason());
    else
        m_fullscreenTriggerRow->setSubtitle(fullscreen.isHolding() ? fullscreen.holdingLabel()
                                                                   : fullscreenTriggerSubtitle);
}

void AwakeTabView::addScheduleRow(QWidget* card)
{
    m_scheduleTriggerRow =
        triggerRow(appState(), Trigger::schedule, QStringLiteral("clock"), QStringLiteral("On a schedule"),
                   scheduleTriggerSubtitle, wrapping(), card);
    m_scheduleTriggerRow->setObjectName(QStringLiteral("scheduleTriggerRow"));
    AppState& state = appState();
    m_scheduleEditor = new AppListEditor(
        state,
        {[&state] { return state.scheduleHours(); },
         [&state](const QStringList& entries) { state.setScheduleHours(entries); },
         [] {
             return QStringList{QStringLiteral("Mon–Fri 08:00–18:00"), QStringLiteral("Mon–Fri 09:00–17:00"),
                                QStringLiteral("Sat–Sun 10:00–16:00"), QStringLiteral("Fri 22:00–02:00")};
         },
         {},
         QStringLiteral("No hours chosen"),
         QStringLiteral("Filter, or type hours: Mon–Fri 08:00–18:00"),
         QStringLiteral("Add hours"),
         QStringLiteral("Remove ")},
        card);
    m_scheduleEditor->setObjectName(QStringLiteral("scheduleEditor"));
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_scheduleTriggerRow);
    m_automaticRows->addWidget(m_scheduleEditor);
}

void AwakeTabView::refreshScheduleRow()
{
    refreshTriggerRow(m_scheduleTriggerRow, appState(), Trigger::schedule, appState().scheduleTrigger(),
                      scheduleTriggerSubtitle);
}

void AwakeTabView::addBusyRow(QWidget* card)
{
    m_busyTriggerRow =
        triggerRow(appState(), Trigger::busy, QStringLiteral("arrow.down.circle"),
                   QStringLiteral("Until the job is done"), busyTriggerSubtitle, wrapping(), card);
    m_busyTriggerRow->setObjectName(QStringLiteral("busyTriggerRow"));
    m_busyLevels = new BusyLevelsEditor(appState(), card);
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_busyTriggerRow);
    m_automaticRows->addWidget(m_busyLevels);
}

void AwakeTabView::refreshBusyRow()
{
    refreshTriggerRow(m_busyTriggerRow, appState(), Trigger::busy, appState().machineBusyWatcher(),
                      busyTriggerSubtitle);
    // Its levels only while the row is on: the tab stays short for those who do not use it.
    m_busyLevels->setVisible(appState().isTriggerEnabled(Trigger::busy));
}

void AwakeTabView::addScreenRow(QWidget* card)
{
    m_screenTriggerRow =
        triggerRow(appState(), Trigger::screen, QStringLiteral("display.2"),
                   QStringLiteral("While a screen is connected"), screenTriggerSubtitle, wrapping(), card);
    m_screenTriggerRow->setObjectName(QStringLiteral("screenTriggerRow"));
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_screenTriggerRow);
}

void AwakeTabView::refreshScreenRow()
{
    refreshTriggerRow(m_screenTriggerRow, appState(), Trigger::screen, appState().screenWatcher(),
                      screenTriggerSubtitle);
}

void AwakeTabView::addRemoteRow(QWidget* card)
{
    OptionRow::Look wrapping;
    wrapping.wrapsText = true;
    m_remoteTriggerRow =
        new OptionRow(QStringLiteral("network"), QStringLiteral("While someone is connected"),
                      remoteTriggerSubtitle, wrapping, card);
    m_remoteTriggerRow->setObjectName(QStringLiteral("remoteTriggerRow"));
    m_automaticRows->addWidget(new Divider(46, card));
    m_automaticRows->addWidget(m_remoteTriggerRow);
    connect(&m_remoteTriggerRow->toggle(), &CompactToggleStyle::switched, this,
            [this](bool on) { appState().setTriggerEnabled(Trigger::remoteSession, on); });
}

void AwakeTabView::refreshRemoteRow()
{
    const RemoteSessionWatcher& remote = appState().remoteSessionWatcher();
    m_remoteTriggerRow->toggle().setOn(appState().isTriggerEnabled(Trigger::remoteSession));
    m_remoteTriggerRow->setSubtitle(remote.isHolding() ? remote.holdingLabel() : remoteTriggerSubtitle);
}

QWidget* AwakeTabView::unheldWarningRow(QWidget* parent)
{
    m_unheldWarning = new QWidget(parent);
    m_unheldWarning->setObjectName(QStringLiteral("unheldWarning"));
    auto* layout = new QHBoxLayout(m_unheldWarning);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 11, NamedColor::orange,
                                     0, m_unheldWarning),
                      0, Qt::AlignTop);
    m_unheldText = new TextLabel(QString(), 11, QFont::Normal, NamedColor::orange, m_unheldWarning);
    m_unheldText->setObjectName(QStringLiteral("unheldWarningText"));
    m_unheldText->setWordWrap(true);
    layout->addWidget(m_unheldText, 1);
    m_unheldWarning->hide();
    return m_unheldWarning;
}

void AwakeTabView::setMasterSwitch(bool on)
{
    if (on)
        appState().activateFor(appState().activationDuration());
    else
        appState().deactivate();
}

// Writes the same value to both settings. refresh() reads only preventScreenSaver() for this row,
// so the two must be changed together for the switch to speak for both.
void AwakeTabView::setScreenSaverAndLock(bool on)
{
    SleepService& sleep = appState().sleepService();
    sleep.setPreventScreenSaver(on);
    sleep.setPreventAutoLock(on);
}

// Names what keeps the machine awake when it is more than the user's own switch.
QString AwakeTabView::keptAwakeSubtitle() const
{
    return appState().reasons().activeReasonLabels().isEmpty() ? QStringLiteral("System is kept awake")
                                                               : appState().reasons().summary();
}

void AwakeTabView::refresh()
{
    const SleepService& sleep = appState().sleepService();
    const bool isActive = appState().reasons().isActive();
    if (isActive)
        m_masterCard->setState(QStringLiteral("bolt.fill"), NamedColor::accent, QStringLiteral("Awake"),
                               keptAwakeSubtitle());
    else
        m_masterCard->setState(QStringLiteral("moon.zzz"), NamedColor::secondaryLabel,
                               QStringLiteral("Sleep Allowed"), QStringLiteral("System can sleep normally"));
    m_masterCard->toggle()->setOn(isActive);
    m_durationPicker->setDuration(appState().activationDuration());
    m_displaySleepRow->toggle().setOn(sleep.preventDisplaySleep());
    m_systemSleepRow->toggle().setOn(sleep.preventSystemSleep());
    m_screenSaverRow->toggle().setOn(sleep.preventScreenSaver());
    m_lidSleepRow->toggle().setOn(sleep.preventLidSleep());
    const bool hasLid = appState().lidMonitor().hasLidSource();
    m_lidSleepRow->setSubtitle(hasLid ? lidSleepSubtitle : noLidSubtitle);
    m_lidTriggerRow->toggle().setOn(appState().isTriggerEnabled(Trigger::lid));
    m_mediaTriggerRow->toggle().setOn(appState().isTriggerEnabled(Trigger::media));
    const QString playing = appState().mediaPlaybackWatcher().holdingLabel();
    m_mediaTriggerRow->setSubtitle(playing.isEmpty() ? mediaTriggerSubtitle : playing);
    refreshAppAndFullscreenRows();
    refreshScheduleRow();
    refreshBusyRow();
    refreshScreenRow();
    refreshRemoteRow();

    QStringList unheld = sleep.unheldInhibitors();
    // Until an activation works, the tab says why the last one did not.
    if (!appState().reasons().isActive() && !appState().lastActivationFailure().isEmpty())
        unheld.prepend(QStringLiteral("Activation failed: ") + appState().lastActivationFailure());
    m_unheldText->setText(unheld.join(QLatin1Char('\n')));
    m_unheldWarning->setVisible(!unheld.isEmpty());
}

} // namespace stayvane
