// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SleepCheck.h"

#include <QTest>

using namespace stayvane;

Q_DECLARE_METATYPE(SleepCheckFacts)
Q_DECLARE_METATYPE(SleepSetting)
Q_DECLARE_METATYPE(InhibitorStatus::State)

namespace {

using State = InhibitorStatus::State;

Inhibitor ours(const QString& source, const QString& what)
{
    return {source, QStringLiteral("Stayvane"), QStringLiteral("Stayvane: kept awake by the user"),
            what,   QStringLiteral("block"),    42,
            true};
}

// Keep-awake on, system sleep wanted in the given state, and the hotkey off.
SleepCheckFacts systemSleep(State state, const QList<Inhibitor>& listed, const QString& detail = {})
{
    SleepCheckFacts facts;
    facts.active = true;
    facts.inhibitors = {
        {QStringLiteral("Display sleep"), InhibitorType::idleDisplaySleep, false, {}},
        {QStringLiteral("System sleep"), InhibitorType::idleSystemSleep, true, {state, detail}}};
    facts.listed = listed;
    return facts;
}

} // namespace

class SleepCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void report_data()
    {
        QTest::addColumn<SleepCheckFacts>("facts");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<QStringList>("lines");

        const Inhibitor firefox{"logind", "Firefox", "playing video", "sleep:idle", "block", 7, false};
        const Inhibitor delay{"logind", "NetworkManager", "", "sleep", "delay", 8, false};
        SleepCheckFacts off;
        QTest::newRow("off does not hold")
            << off << false
            << QStringList{"Keep-awake is off: the machine sleeps and locks as the desktop says",
                           "Hotkey: off (Settings tab)"};
        QTest::newRow("held and listed by logind holds")
            << systemSleep(State::held, {ours("logind", "idle"), ours("GNOME", "idle"), delay}, "logind")
            << true
            << QStringList{
                   "Keep-awake is on", "System sleep prevention: held (logind)", "logind lists our idle lock",
                   "GNOME lists our lock: Stayvane: kept awake by the user", "Hotkey: off (Settings tab)"};
        QTest::newRow("held but not listed fails")
            << systemSleep(State::held, {firefox}) << false
            << QStringList{"Keep-awake is on", "System sleep prevention: held",
                           "logind does not list our idle lock",
                           "Also blocking sleep: Firefox (logind, sleep:idle): playing video",
                           "Hotkey: off (Settings tab)"};
        QTest::newRow("refused fails with the answer")
            << systemSleep(State::refused, {}, "logind: Access denied") << false
            << QStringList{"Keep-awake is on", "System sleep prevention: refused (logind: Access denied)",
                           "Hotkey: off (Settings tab)"};
        QTest::newRow("pending fails")
            << systemSleep(State::pending, {}) << false
            << QStringList{"Keep-awake is on", "System sleep prevention: still waiting for an answer",
                           "Hotkey: off (Settings tab)"};
        SleepCheckFacts silent = systemSleep(State::held, {ours("logind", "idle")});
        silent.listFailures = {"KDE: no answer within 25 s"};
        silent.silentSources = {"GNOME"};
        silent.hotkeyEnabled = true;
        silent.globalKeys = GlobalKeys::notBound;
        silent.hotkeyKeys = "Super+Shift+C";
        silent.hotkeyUnavailableReason = "the portal bound no shortcut";
        silent.sleepSettingsError = "logind: Access denied";
        QTest::newRow("sources that could not list and an unbound hotkey are said, not failed")
            << silent << true
            << QStringList{"Keep-awake is on",
                           "System sleep prevention: held",
                           "logind lists our idle lock",
                           "Could not read KDE's list of inhibitors: no answer within 25 s",
                           "GNOME did not answer with its list of inhibitors",
                           "Could not read logind's sleep settings: Access denied",
                           "Hotkey: Super+Shift+C is not bound: the portal bound no shortcut"};
    }

    // logind's own lid and idle actions: said with whether our locks hold them off.
    void settings_data()
    {
        QTest::addColumn<SleepSetting>("setting");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("line");
        QTest::newRow("idle action held off")
            << SleepSetting{"logind", "IdleAction", "suspend"} << State::held
            << "logind IdleAction=suspend: held off by our idle lock";
        QTest::newRow("idle action not held off")
            << SleepSetting{"logind", "IdleAction", "suspend"} << State::refused
            << "logind IdleAction=suspend: the machine goes to sleep when idle";
        QTest::newRow("lid without our lid lock")
            << SleepSetting{"logind", "HandleLidSwitchExternalPower", "hibernate"} << State::held
            << "logind HandleLidSwitchExternalPower=hibernate: closing the lid puts the machine to sleep";
        QTest::newRow("GNOME idle suspend held off")
            << SleepSetting{"GNOME", "sleep-inactive-ac-type", "suspend"} << State::held
            << "GNOME sleep-inactive-ac-type=suspend: held off by our system sleep inhibitor";
        QTest::newRow("GNOME blanking without a display inhibitor")
            << SleepSetting{"GNOME", "idle-delay", "300"} << State::held
            << "GNOME idle-delay=300: the screen blanks when idle";
        QTest::newRow("KDE idle suspend held off")
            << SleepSetting{"KDE", "[AC][SuspendSession]", "suspend after 900 s"} << State::held
            << "KDE [AC][SuspendSession]=suspend after 900 s: held off by our system sleep inhibitor";
        QTest::newRow("KDE idle suspend not held off")
            << SleepSetting{"KDE", "[Battery][SuspendSession]", "hibernate after 600 s"} << State::refused
            << "KDE [Battery][SuspendSession]=hibernate after 600 s: KDE does this when idle";
        QTest::newRow("KDE dimming without a display inhibitor")
            << SleepSetting{"KDE", "[LowBattery][DimDisplay]", "dim after 60 s"} << State::held
            << "KDE [LowBattery][DimDisplay]=dim after 60 s: the screen dims when idle";
        QTest::newRow("KDE screen off without a display inhibitor")
            << SleepSetting{"KDE", "[AC][DPMSControl]", "screen off after 600 s"} << State::held
            << "KDE [AC][DPMSControl]=screen off after 600 s: the screen turns off when idle";
        QTest::newRow("ignore says nothing")
            << SleepSetting{"logind", "HandleLidSwitch", "ignore"} << State::held << QString();
    }

    void settings()
    {
        QFETCH(SleepSetting, setting);
        QFETCH(State, state);
        QFETCH(QString, line);
        SleepCheckFacts facts = systemSleep(
            state, state == State::held ? QList<Inhibitor>{ours("logind", "idle")} : QList<Inhibitor>{});
        facts.sleepSettings = {setting};
        const QStringList lines = sleepCheckReport(facts).lines;
        const QStringList said = lines.filter(setting.source + " " + setting.key);
        QCOMPARE(said, line.isEmpty() ? QStringList() : QStringList{line});
    }

    void report()
    {
        QFETCH(SleepCheckFacts, facts);
        QFETCH(bool, holds);
        QFETCH(QStringList, lines);
        const SleepCheckReport report = sleepCheckReport(facts);
        QCOMPARE(report.lines, lines);
        QCOMPARE(report.holds, holds);
    }
};

QTEST_GUILESS_MAIN(SleepCheckTest)
#include "test_sleep_check.moc"
