// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"
#include "services/ObservableObject.h"

#include <QHash>
#include <QTimer>
#include <chrono>
#include <optional>

namespace stayvane {

// Who else keeps the machine awake: the inhibitor locks the system and the desktop list,
// asked for at once and then every few seconds while somebody watches (a visible monitor
// view), and not at all otherwise. One round is asked at a time: a source that has not
// answered by the next turn is shown as pending, and its last list stays until it answers.
class InhibitorsService : public ObservableObject
{
    Q_OBJECT
public:
    static constexpr int refreshIntervalMs = 5'000;

    explicit InhibitorsService(
        InhibitorsPlatform& platform, QObject* parent = nullptr,
        std::chrono::milliseconds refreshInterval = std::chrono::milliseconds(refreshIntervalMs));

    // Counted: every addWatcher() is matched by one removeWatcher().
    void addWatcher();
    void removeWatcher();
    bool isWatched() const { return m_watchers > 0; }
    // Asks every source now (or lets the round already out finish); roundCompleted() follows.
    void refreshNow() { refresh(); }
    // The system's own lid and idle actions, read afresh each time.
    void readSleepSettings(InhibitorsPlatform::SettingsHandler done)
    {
        m_platform.readSleepSettings(std::move(done));
    }

    // Every source's inhibitors, in the order of the sources.
    const QList<Inhibitor>& inhibitors() const { return m_inhibitors; }
    // "KDE: no answer within 25 s", one per source whose last answer was a failure.
    const QStringList& failures() const { return m_failures; }
    // Sources asked and still to answer: never answered yet, or slower than a refresh turn.
    const QStringList& pendingSources() const { return m_pendingSources; }
    // Also true before it is known which sources there are to ask.
    bool isPending() const { return m_isPending; }
    // The first inhibitor of another program that blocks sleep or idle.
    std::optional<Inhibitor> otherSleepBlocker() const;

Q_SIGNALS:
    // Every source of a round has answered or given up; the lists are published.
    void roundCompleted();

private:
    struct SourceState
    {
        QList<Inhibitor> inhibitors;
        QString error;
        bool hasAnswered = false;
    };

    void refresh();
    void receive(const InhibitorListing& listing);
    void publishState();

    InhibitorsPlatform& m_platform;
    QTimer m_timer;
    int m_watchers = 0;
    bool m_asking = false;
    // Set once the round being asked has taken longer than one refresh turn.
    bool m_isSlow = false;
    QStringList m_sources;
    QStringList m_waitingFor;
    QHash<QString, SourceState> m_states;

    QList<Inhibitor> m_inhibitors;
    QStringList m_failures;
    QStringList m_pendingSources;
    bool m_isPending = false;
};

} // namespace stayvane
