// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"
#include "platform/keys/KeysPlatform.h"
#include "platform/power/PowerPlatform.h"
#include "services/SleepService.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace stayvane {

class AppState;

// What keeps this machine from sleeping or locking, and what might still let it: one plain
// line per finding. `holds` is true when keep-awake is on and every inhibitor it asks for is
// held and seen where the system and the desktop list locks.
struct SleepCheckReport
{
    bool holds = false;
    QStringList lines;
};

// The facts the report is made of, gathered from the running services.
struct SleepCheckFacts
{
    struct Wanted
    {
        QString name; // "Display sleep", ...
        InhibitorType type;
        bool wanted = false;
        InhibitorStatus status;
    };
    bool active = false;
    QList<Wanted> inhibitors;
    QList<Inhibitor> listed;   // by logind and the desktop
    QStringList listFailures;  // "GNOME: ..."
    QStringList silentSources; // asked and not answered
    QList<SleepSetting> sleepSettings;
    QString sleepSettingsError; // "logind: ..."
    bool hotkeyEnabled = false;
    GlobalKeys globalKeys = GlobalKeys::unavailable;
    QString hotkeyKeys;
    QString hotkeyUnavailableReason;
};

SleepCheckReport sleepCheckReport(const SleepCheckFacts& facts);

// One check of the running program: asks the inhibitor lists and the sleep settings afresh,
// and reports once all have answered or after answerWaitMs, naming the sources still silent.
class SleepCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr int answerWaitMs = 8'000;
    using Done = std::function<void(const SleepCheckReport& report)>;

    // `done` runs once on the main thread, unless the check is destroyed first.
    SleepCheck(AppState& appState, Done done, QObject* parent = nullptr);
    ~SleepCheck() override;

private:
    void finishIfAnswered();
    void finish();

    AppState& m_appState;
    Done m_done;
    QTimer m_deadline;
    bool m_watching = false;
    bool m_listsAnswered = false;
    std::optional<QList<SleepSetting>> m_sleepSettings; // once they came
    QString m_sleepSettingsError;
};

} // namespace stayvane
