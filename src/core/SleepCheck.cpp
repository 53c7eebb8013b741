// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SleepCheck.h"

#include "core/AppState.h"
#include "services/HotkeyService.h"
#include "services/InhibitorsService.h"

#include <optional>
#include <vector>

namespace stayvane {
namespace {

QString stateText(const InhibitorStatus& status)
{
    switch (status.state) {
    case InhibitorStatus::State::held:
        return QStringLiteral("held");
    case InhibitorStatus::State::pending:
        return QStringLiteral("still waiting for an answer");
    case InhibitorStatus::State::refused:
        return QStringLiteral("refused");
    case InhibitorStatus::State::off:
        break;
    }
    return QStringLiteral("not taken");
}

// The lock logind lists for an inhibitor of this kind; empty where logind holds none.
QString logindLockOf(InhibitorType type)
{
    switch (type) {
    case InhibitorType::idleSystemSleep:
        return QStringLiteral("idle");
    case InhibitorType::lidSwitch:
        return QStringLiteral("handle-lid-switch");
    case InhibitorType::idleDisplaySleep:
        break;
    }
    return {};
}

bool listsOurs(const QList<Inhibitor>& listed, const QString& source, const QString& what)
{
    for (const Inhibitor& inhibitor : listed)
        if (inhibitor.isOurs && inhibitor.source == source &&
            inhibitor.what.split(QLatin1Char(':')).contains(what))
            return true;
    return false;
}

bool blocksSleep(const Inhibitor& inhibitor)
{
    const QStringList what = inhibitor.what.split(QLatin1Char(':'));
    return inhibitor.mode == QLatin1String("block") &&
           (what.contains(QLatin1String("sleep")) || what.contains(QLatin1String("idle")));
}

QString describe(const Inhibitor& inhibitor)
{
    const QString who = inhibitor.who.isEmpty() ? QStringLiteral("a program") : inhibitor.who;
    QString text = QStringLiteral("%1 (%2").arg(who, inhibitor.source);
    if (!inhibitor.what.isEmpty())
        text += QStringLiteral(", ") + inhibitor.what;
    text += QLatin1Char(')');
    if (!inhibitor.why.isEmpty())
        text += QStringLiteral(": ") + inhibitor.why;
    return text;
}

// "logind: Access denied" as "logind's <what>: Access denied".
QString ofSource(const QString& failure, const QString& what)
{
    const qsizetype colon = failure.indexOf(QLatin1String(": "));
    if (colon < 0)
        return failure + QStringLiteral("'s ") + what;
    return failure.left(colon) + QStringLiteral("'s ") + what + failure.mid(colon);
}

bool isHeld(const SleepCheckFacts& facts, InhibitorType type)
{
    for (const SleepCheckFacts::Wanted& inhibitor : facts.inhibitors)
        if (inhibitor.type == type)
            return inhibitor.wanted && inhibitor.status.state == InhibitorStatus::State::held;
    return false;
}

// A setting that makes the machine sleep, blank or lock by itself unless it has one of the
// values that keep it from doing so, and the inhibitor of ours that holds it off.
struct SettingRule
{
    const char* source;
    const char* keyPart; // the start of a key, or the action group of a KDE one
    QStringList harmless;
    std::optional<InhibitorType> heldOffBy;
    const char* heldOff;
    const char* otherwise;
};

const std::vector<SettingRule>& settingRules()
{
    static const std::vector<SettingRule> rules{
        {"logind",
         "HandleLidSwitch",
         {"ignore", "lock"},
         InhibitorType::lidSwitch,
         "held off by our handle-lid-switch lock",
         "closing the lid puts the machine to sleep"},
        {"logind",
         "IdleAction",
         {"ignore", "lock"},
         InhibitorType::idleSystemSleep,
         "held off by our idle lock",
         "the machine goes to sleep when idle"},
        {"GNOME",
         "sleep-inactive-ac-type",
         {"nothing", "blank"},
         InhibitorType::idleSystemSleep,
         "held off by our system sleep inhibitor",
         "GNOME suspends when idle on mains power"},
        {"GNOME",
         "sleep-inactive-battery-type",
         {"nothing", "blank"},
         InhibitorType::idleSystemSleep,
         "held off by our system sleep inhibitor",
         "GNOME suspends when idle on battery"},
        {"GNOME",
         "idle-delay",
         {"0"},
         InhibitorType::idleDisplaySleep,
         "held off by our display sleep inhibitor",
         "the screen blanks when idle"},
        {"GNOME",
         "lock-enabled",
         {"false"},
         std::nullopt,
         "",
         "a locked screen ignores idle inhibitors, so GNOME's own suspend delay may still apply"},
        {"KDE",
         "[SuspendSession]",
         {},
         InhibitorType::idleSystemSleep,
         "held off by our system sleep inhibitor",
         "KDE does this when idle"},
        {"KDE",
         "[DimDisplay]",
         {},
         InhibitorType::idleDisplaySleep,
         "held off by our display sleep inhibitor",
         "the screen dims when idle"},
        {"KDE",
         "[DPMSControl]",
         {},
         InhibitorType::idleDisplaySleep,
         "held off by our display sleep inhibitor",
         "the screen turns off when idle"},
    };
    return rules;
}

QString valueOf(const SleepCheckFacts& facts, const QString& source, const QString& key)
{
    for (const SleepSetting& setting : facts.sleepSettings)
        if (setting.source == source && setting.key == key)
            return setting.value;
    return {};
}

// The system's and the desktop's own actions that keep-awake has to hold off, and whether it does.
QStringList settingLines(const SleepCheckFacts& facts)
{
    QStringList lines;
    for (const SleepSetting& setting : facts.sleepSettings) {
        for (const SettingRule& rule : settingRules()) {
            if (setting.source != QLatin1String(rule.source) ||
                !(setting.key.startsWith(QLatin1String(rule.keyPart)) ||
                  setting.key.endsWith(QLatin1String(rule.keyPart))) ||
                rule.harmless.contains(setting.value))
                continue;
            QString line = QStringLiteral("%1 %2=%3").arg(setting.source, setting.key, setting.value);
            if (setting.key.endsWith(QLatin1String("-type"))) {
                const QString timeout =
                    valueOf(facts, setting.source, setting.key.chopped(4) + QStringLiteral("timeout"));
                if (!timeout.isEmpty())
                    line += QStringLiteral(" after %1 s").arg(timeout);
            }
            const bool heldOff = rule.heldOffBy && isHeld(facts, *rule.heldOffBy);
            lines << line + QStringLiteral(": ") + QLatin1String(heldOff ? rule.heldOff : rule.otherwise);
        }
    }
    if (!facts.sleepSettingsError.isEmpty())
        lines << QStringLiteral("Could not read ") +
                     ofSource(facts.sleepSettingsError, QStringLiteral("sleep settings"));
    return lines;
}

QString hotkeyLine(const SleepCheckFacts& facts)
{
    if (!facts.hotkeyEnabled)
        return QStringLiteral("Hotkey: off (Settings tab)");
    if (facts.globalKeys == GlobalKeys::received)
        return QStringLiteral("Hotkey: %1 is bound").arg(facts.hotkeyKeys);
    if (facts.globalKeys == GlobalKeys::waiting)
        return QStringLiteral("Hotkey: waiting for the desktop to bind %1").arg(facts.hotkeyKeys);
    const QString why = facts.hotkeyUnavailableReason.isEmpty()
                            ? QStringLiteral("the desktop did not bind it")
                            : facts.hotkeyUnavailableReason;
    return QStringLiteral("Hotkey: %1 is not bound: %2").arg(facts.hotkeyKeys, why);
}

} // namespace

SleepCheckReport sleepCheckReport(const SleepCheckFacts& facts)
{
    SleepCheckReport report;
    report.holds = facts.active;
    QStringList& lines = report.lines;
    lines << (facts.active
                  ? QStringLiteral("Keep-awake is on")
                  : QStringLiteral("Keep-awake is off: the machine sleeps and locks as the desktop says"));
    for (const SleepCheckFacts::Wanted& inhibitor : facts.inhibitors) {
        if (!inhibitor.wanted)
            continue;
        const bool held = inhibitor.status.state == InhibitorStatus::State::held;
        QString line = QStringLiteral("%1 prevention: %2").arg(inhibitor.name, stateText(inhibitor.status));
        if (!inhibitor.status.detail.isEmpty())
            line += QStringLiteral(" (%1)").arg(inhibitor.status.detail);
        lines << line;
        report.holds = report.holds && held;
        const QString lock = logindLockOf(inhibitor.type);
        if (!held || lock.isEmpty())
            continue;
        const bool listed = listsOurs(facts.listed, QStringLiteral("logind"), lock);
        lines << (listed ? QStringLiteral("logind lists our %1 lock").arg(lock)
                         : QStringLiteral("logind does not list our %1 lock").arg(lock));
        report.holds = report.holds && listed;
    }
    for (const Inhibitor& inhibitor : facts.listed)
        if (inhibitor.isOurs && inhibitor.source != QLatin1String("logind"))
            lines << QStringLiteral("%1 lists our lock: %2").arg(inhibitor.source, inhibitor.why);
    for (const QString& failure : facts.listFailures)
        lines << QStringLiteral("Could not read %1")
                     .arg(ofSource(failure, QStringLiteral("list of inhibitors")));
    for (const QString& source : facts.silentSources)
        lines << QStringLiteral("%1 did not answer with its list of inhibitors").arg(source);
    for (const Inhibitor& inhibitor : facts.listed)
        if (!inhibitor.isOurs && blocksSleep(inhibitor))
            lines << QStringLiteral("Also blocking sleep: ") + describe(inhibitor);
    lines << settingLines(facts);
    lines << hotkeyLine(facts);
    return report;
}

SleepCheck::SleepCheck(AppState& appState, Done done, QObject* parent)
    : QObject(parent), m_appState(appState), m_done(std::move(done))
{
    InhibitorsService& lists = m_appState.inhibitorsService();
    connect(&lists, &InhibitorsService::roundCompleted, this, [this] {
        m_listsAnswered = true;
        finishIfAnswered();
    });
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &SleepCheck::finish);
    m_deadline.start(answerWaitMs);
    lists.addWatcher();
    m_watching = true;
    lists.refreshNow();
    QPointer<SleepCheck> self(this);
    lists.readSleepSettings([self](const QList<SleepSetting>& settings, const QString& error) {
        if (!self)
            return;
        self->m_sleepSettings = settings;
        self->m_sleepSettingsError = error;
        self->finishIfAnswered();
    });
}

void SleepCheck::finishIfAnswered()
{
    if (m_listsAnswered && m_sleepSettings)
        finish();
}

SleepCheck::~SleepCheck()
{
    if (m_watching)
        m_appState.inhibitorsService().removeWatcher();
}

void SleepCheck::finish()
{
    if (!m_done)
        return;
    m_deadline.stop();
    InhibitorsService& lists = m_appState.inhibitorsService();
    disconnect(&lists, nullptr, this, nullptr);
    lists.removeWatcher();
    m_watching = false;
    const SleepService& sleep = m_appState.sleepService();
    const HotkeyService& hotkey = m_appState.hotkeyService();
    SleepCheckFacts facts;
    facts.sleepSettings = m_sleepSettings.value_or(QList<SleepSetting>());
    facts.sleepSettingsError =
        m_sleepSettings ? m_sleepSettingsError : QStringLiteral("logind: no answer in time");
    facts.active = m_appState.reasons().isActive();
    facts.inhibitors = {
        {QStringLiteral("Display sleep"), InhibitorType::idleDisplaySleep, sleep.preventDisplaySleep(),
         sleep.displaySleepStatus()},
        {QStringLiteral("System sleep"), InhibitorType::idleSystemSleep, sleep.preventSystemSleep(),
         sleep.systemSleepStatus()},
        {QStringLiteral("Lid sleep"), InhibitorType::lidSwitch, sleep.preventLidSleep(),
         sleep.lidSleepStatus()},
    };
    facts.listed = lists.inhibitors();
    facts.listFailures = lists.failures();
    facts.silentSources = lists.pendingSources();
    facts.hotkeyEnabled = m_appState.hotkeyEnabled();
    facts.globalKeys = hotkey.globalKeys();
    facts.hotkeyKeys = hotkey.desktopShortcut().keys;
    if (facts.hotkeyKeys.isEmpty())
        facts.hotkeyKeys = QStringLiteral("Super+Shift+C");
    facts.hotkeyUnavailableReason = hotkey.globalKeysUnavailableReason();
    // The handler may destroy this check.
    const Done done = std::exchange(m_done, nullptr);
    done(sleepCheckReport(facts));
}

} // namespace stayvane
