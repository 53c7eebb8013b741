// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/InhibitorsService.h"

#include <QPointer>

namespace stayvane {

// Polls the platform for inhibitor locks while at least one watcher is registered and publishes a
// merged view. A refresh opens a round, and receive() may run several times in it, with partial
// listings, until one is complete. The latest answer per source is kept across rounds, and
// publishState() rebuilds the lists from these and notifies observers only on a difference.
InhibitorsService::InhibitorsService(InhibitorsPlatform& platform, QObject* parent,
                                     std::chrono::milliseconds refreshInterval)
    : ObservableObject(parent), m_platform(platform)
{
    m_timer.setInterval(refreshInterval);
    connect(&m_timer, &QTimer::timeout, this, &InhibitorsService::refresh);
}

void InhibitorsService::addWatcher()
{
    // Only the step from 0 to 1 watchers asks at once and starts the timer.
    if (m_watchers++ > 0)
        return;
    refresh();
    m_timer.start();
}

void InhibitorsService::removeWatcher()
{
    // A surplus call at 0 is ignored, so the count cannot go negative. A round still out when the
    // timer stops is received as usual.
    if (m_watchers == 0 || --m_watchers > 0)
        return;
    m_timer.stop();
}

std::optional<Inhibitor> InhibitorsService::otherSleepBlocker() const
{
    for (const Inhibitor& inhibitor : m_inhibitors) {
        // Locks in other modes, such as logind's "delay", merely postpone sleep and are passed
        // over.
        if (inhibitor.isOurs || inhibitor.mode != QLatin1String("block"))
            continue;
        // The field is a colon-separated list: "shutdown:sleep" matches through its second entry,
        // and entries are compared whole.
        const QStringList what = inhibitor.what.split(QLatin1Char(':'));
        if (what.contains(QLatin1String("sleep")) || what.contains(QLatin1String("idle")))
            return inhibitor;
    }
    return std::nullopt;
}

// A round still out is not asked again: a hung service costs one call, not one per turn.
void InhibitorsService::refresh()
{
    if (m_asking) {
        if (!m_isSlow) {
            m_isSlow = true;
            publishState();
        }
        return;
    }
    // Set before the call, so that an answer delivered inside listInhibitors() can clear it; set
    // afterwards, it would block later rounds.
    m_asking = true;
    m_isSlow = false;
    publishState();
    QPointer<InhibitorsService> self(this);
    m_platform.listInhibitors([self](const InhibitorListing& listing) {
        if (self)
            self->receive(listing);
    });
}

void InhibitorsService::receive(const InhibitorListing& listing)
{
    m_sources = listing.sources;
    m_waitingFor = listing.sources;
    for (const InhibitorSourceAnswer& answer : listing.answers) {
        m_waitingFor.removeAll(answer.source);
        m_states[answer.source] = {answer.inhibitors, answer.error, true};
    }
    // Sources no longer asked (a desktop service that left the bus) are no longer shown.
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (m_sources.contains(it.key()))
            ++it;
        else
            it = m_states.erase(it);
    }
    if (!listing.isComplete()) {
        publishState();
        return;
    }
    m_asking = false;
    m_isSlow = false;
    publishState();
    Q_EMIT roundCompleted();
}

void InhibitorsService::publishState()
{
    QList<Inhibitor> inhibitors;
    QStringList failures;
    QStringList pending;
    for (const QString& source : std::as_const(m_sources)) {
        const SourceState state = m_states.value(source);
        inhibitors += state.inhibitors;
        if (!state.error.isEmpty())
            failures << source + QStringLiteral(": ") + state.error;
        // A source that answered in an earlier round is not shown as pending until the round turns
        // slow, which avoids flicker on every refresh.
        if (m_waitingFor.contains(source) && (m_isSlow || !state.hasAnswered))
            pending << source;
    }
    const bool isPending = !pending.isEmpty() || (m_asking && m_sources.isEmpty());
    if (inhibitors == m_inhibitors && failures == m_failures && pending == m_pendingSources &&
        isPending == m_isPending)
        return;
    // Observers are told before the members change, so the new values are built in locals first.
    Q_EMIT willChange();
    m_inhibitors = std::move(inhibitors);
    m_failures = std::move(failures);
    m_pendingSources = std::move(pending);
    m_isPending = isPending;
}

} // namespace stayvane
