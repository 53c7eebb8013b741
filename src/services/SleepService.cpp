// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/SleepService.h"

#include "platform/log/Logger.h"
#include "platform/power/PowerPlatform.h"
#include "platform/text/PrintableText.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

namespace stayvane {

using State = InhibitorStatus::State;

SleepService::SleepService(PowerPlatform& power, QObject* parent)
    : ObservableObject(parent),
      m_power(power), m_display{InhibitorType::idleDisplaySleep, "Display sleep", 0, 0, {}, {}},
      m_system{InhibitorType::idleSystemSleep, "System sleep", 0, 0, {}, {}},
      m_lid{InhibitorType::lidSwitch, "Lid sleep", 0, 0, {}, {}}
{
    m_power.setInhibitorLostHandler([this](uint32_t id) { inhibitorLost(id); });
    m_power.setServiceAppearedHandler([this] { retryRefused(); });
}

SleepService::~SleepService()
{
    m_power.setInhibitorLostHandler(nullptr);
    m_power.setServiceAppearedHandler(nullptr);
    allowSleep();
}

void SleepService::updateInhibitor(Inhibitor& inhibitor, bool wanted)
{
    if (wanted) {
        if (inhibitor.status.state == State::pending || inhibitor.status.state == State::held)
            return;
        publish(inhibitor.status, InhibitorStatus{State::pending, QString()});
        inhibitor.id = request(inhibitor);
        return;
    }
    const State previous = inhibitor.status.state;
    if (previous == State::off)
        return;
    publish(inhibitor.status, InhibitorStatus{});
    inhibitor.loggedRefusal.clear();
    if (const uint32_t replacement = std::exchange(inhibitor.replacement, 0))
        m_power.releaseInhibitor(replacement);
    const uint32_t id = std::exchange(inhibitor.id, 0);
    if (previous == State::pending || previous == State::held)
        m_power.releaseInhibitor(id);
    if (previous == State::held)
        Logger::shared().info(QLatin1String(inhibitor.name) + QStringLiteral(" prevention disabled (id=") +
                              QString::number(id) + QLatin1Char(')'));
}

// Asks for the inhibitor under the current reason; its answer is applied when it comes.
uint32_t SleepService::request(Inhibitor& inhibitor)
{
    QPointer<SleepService> self(this);
    // The identifier is known once the call returns; an answer for an older request
    // (which the platform does not send) would find another one.
    auto requested = std::make_shared<uint32_t>(0);
    Inhibitor* target = &inhibitor;
    *requested = m_power.acquireInhibitor(inhibitor.type, m_reason,
                                          [self, target, requested](const InhibitorOutcome& outcome) {
                                              if (self)
                                                  self->inhibitorAnswered(*target, *requested, outcome);
                                          });
    return *requested;
}

void SleepService::setReason(const QString& text)
{
    // Names from outside make it up, and every user's inhibitor list shows it.
    const QString next = text.isEmpty() ? defaultReason : printableText(text, longestMessage);
    if (next == m_reason)
        return;
    m_reason = next;
    for (Inhibitor* inhibitor : {&m_display, &m_system, &m_lid})
        renameInhibitor(*inhibitor);
}

void SleepService::renameInhibitor(Inhibitor& inhibitor)
{
    switch (inhibitor.status.state) {
    case State::pending:
        // Nothing holds yet: the request is made again under the new name.
        m_power.releaseInhibitor(inhibitor.id);
        inhibitor.id = request(inhibitor);
        break;
    case State::held:
        if (inhibitor.replacement)
            m_power.releaseInhibitor(inhibitor.replacement);
        inhibitor.replacement = request(inhibitor);
        break;
    case State::off:
    case State::refused:
        break;
    }
}

void SleepService::inhibitorAnswered(Inhibitor& inhibitor, uint32_t id, const InhibitorOutcome& outcome)
{
    if (id != 0 && id == inhibitor.replacement) {
        replacementAnswered(inhibitor, id, outcome);
        return;
    }
    if (id == 0 || id != inhibitor.id || inhibitor.status.state != State::pending)
        return;
    if (outcome.status == 0) {
        inhibitor.loggedRefusal.clear();
        publish(inhibitor.status, InhibitorStatus{State::held, outcome.detail});
        Logger::shared().info(QLatin1String(inhibitor.name) + QStringLiteral(" prevention enabled (id=") +
                              QString::number(id) + QLatin1Char(')'));
        Logger::shared().debug(QLatin1String(inhibitor.name) + QStringLiteral(" prevention held by ") +
                               outcome.detail);
        return;
    }
    publish(inhibitor.status, InhibitorStatus{State::refused, outcome.detail});
    inhibitor.id = 0;
    QString line = QLatin1String(inhibitor.name) + QStringLiteral(" assertion failed: ") +
                   QString::number(static_cast<int32_t>(outcome.status));
    if (!outcome.detail.isEmpty())
        line += QStringLiteral(" (") + outcome.detail + QLatin1Char(')');
    if (line != inhibitor.loggedRefusal)
        Logger::shared().error(line);
    inhibitor.loggedRefusal = line;
}

// The renamed inhibitor holds: the old one goes. Refused, the old one keeps holding under
// its old name.
void SleepService::replacementAnswered(Inhibitor& inhibitor, uint32_t id, const InhibitorOutcome& outcome)
{
    inhibitor.replacement = 0;
    if (outcome.status != 0) {
        Logger::shared().error(
            QLatin1String(inhibitor.name) + QStringLiteral(" prevention keeps its previous reason: ") +
            QString::number(static_cast<int32_t>(outcome.status)) +
            (outcome.detail.isEmpty() ? QString()
                                      : QStringLiteral(" (") + outcome.detail + QLatin1Char(')')));
        return;
    }
    publish(inhibitor.status, InhibitorStatus{State::held, outcome.detail});
    const uint32_t previous = std::exchange(inhibitor.id, id);
    m_power.releaseInhibitor(previous);
    Logger::shared().info(QLatin1String(inhibitor.name) + QStringLiteral(" prevention renewed (id=") +
                          QString::number(previous) + QStringLiteral(" -> ") + QString::number(id) +
                          QStringLiteral("): ") + m_reason);
}

// A refused inhibitor whose flag is still on is asked for again.
void SleepService::retryRefused()
{
    const auto retry = [this](Inhibitor& inhibitor, bool wanted) {
        if (wanted && inhibitor.status.state == State::refused)
            updateInhibitor(inhibitor, true);
    };
    retry(m_display, m_preventDisplaySleep);
    retry(m_system, m_preventSystemSleep);
    retry(m_lid, m_preventLidSleep);
}

// The inhibitor is gone already: only the state follows, so that nobody is told that
// sleep is still prevented.
void SleepService::inhibitorLost(uint32_t id)
{
    if (id == 0)
        return;
    for (Inhibitor* inhibitor : {&m_display, &m_system, &m_lid}) {
        if (heldID(*inhibitor) != id)
            continue;
        Logger::shared().error(QLatin1String(inhibitor->name) + QStringLiteral(" prevention lost (id=") +
                               QString::number(id) + QLatin1Char(')'));
        if (inhibitor->replacement) {
            // Its renamed successor is on its way: it becomes the request to wait for.
            inhibitor->id = std::exchange(inhibitor->replacement, 0);
            publish(inhibitor->status, InhibitorStatus{State::pending, QString()});
            return;
        }
        publish(inhibitor->status, InhibitorStatus{});
        inhibitor->id = 0;
        if (inhibitor == &m_display)
            setPreventDisplaySleep(false);
        else if (inhibitor == &m_system)
            setPreventSystemSleep(false);
        else
            setPreventLidSleep(false);
        return;
    }
}

void SleepService::setPreventDisplaySleep(bool value)
{
    publish(m_preventDisplaySleep, value);
    updateInhibitor(m_display, value);
}

void SleepService::setPreventSystemSleep(bool value)
{
    publish(m_preventSystemSleep, value);
    updateInhibitor(m_system, value);
}

void SleepService::setPreventLidSleep(bool value)
{
    publish(m_preventLidSleep, value);
    updateInhibitor(m_lid, value);
}

// This flag and the auto-lock flag share one timer, which runs while either is on; switching one
// off leaves it running for the other.
void SleepService::setPreventScreenSaver(bool value)
{
    publish(m_preventScreenSaver, value);
    updateUserActivitySimulation();
}

void SleepService::setPreventAutoLock(bool value)
{
    publish(m_preventAutoLock, value);
    updateUserActivitySimulation();
}

int SleepService::preventSleep()
{
    setPreventDisplaySleep(true);
    setPreventSystemSleep(true);
    setPreventScreenSaver(true);
    setPreventAutoLock(true);
    setPreventLidSleep(true);
    return 0;
}

void SleepService::allowSleep()
{
    setPreventDisplaySleep(false);
    setPreventSystemSleep(false);
    setPreventScreenSaver(false);
    setPreventAutoLock(false);
    setPreventLidSleep(false);
}

bool SleepService::isWaitingForAnswers() const
{
    return m_display.status.state == State::pending || m_system.status.state == State::pending ||
           m_lid.status.state == State::pending;
}

QStringList SleepService::unheldInhibitors() const
{
    QStringList lines;
    for (const Inhibitor* inhibitor : {&m_display, &m_system, &m_lid}) {
        const QString name = QLatin1String(inhibitor->name) + QStringLiteral(" prevention");
        if (inhibitor->status.state == State::refused)
            lines << name + QStringLiteral(" not held: ") +
                         (inhibitor->status.detail.isEmpty() ? QStringLiteral("refused")
                                                             : inhibitor->status.detail);
        else if (inhibitor->status.state == State::pending)
            lines << name + QStringLiteral(" pending: waiting for the desktop to answer");
    }
    return lines;
}

QStringList SleepService::unheldInhibitorNames() const
{
    QStringList names;
    for (const Inhibitor* inhibitor : {&m_display, &m_system, &m_lid})
        if (inhibitor->status.state == State::refused)
            names << QLatin1String(inhibitor->name) + QStringLiteral(" prevention");
    return names;
}

void SleepService::updateUserActivitySimulation()
{
    if (m_preventScreenSaver || m_preventAutoLock)
        startUserActivitySimulation();
    else
        stopUserActivitySimulation();
}

void SleepService::startUserActivitySimulation()
{
    // Both flags lead here, so the second one switched on must not restart the interval.
    if (m_userActivityTimer)
        return;
    // The timer first fires after a whole interval, so activity is declared once right away to
    // cover the first 30 seconds.
    declareUserActivity();
    m_userActivityTimer = std::make_unique<QTimer>();
    m_userActivityTimer->setInterval(userActivityIntervalMs);
    QPointer<SleepService> self(this);
    connect(m_userActivityTimer.get(), &QTimer::timeout, [self] {
        if (self)
            self->declareUserActivity();
    });
    m_userActivityTimer->start();
    Logger::shared().info(QStringLiteral("User activity simulation started (30s interval)"));
}

void SleepService::stopUserActivitySimulation()
{
    if (!m_userActivityTimer)
        return;
    // Destroying the timer stops it, and the empty pointer marks the simulation as off.
    m_userActivityTimer.reset();
    Logger::shared().info(QStringLiteral("User activity simulation stopped"));
}

// A failure is logged once, not at every tick: it stays the same while the desktop does.
void SleepService::declareUserActivity()
{
    QPointer<SleepService> self(this);
    m_power.declareUserActivity(QStringLiteral("Stayvane simulated user activity"), [self](int status) {
        if (!self || std::exchange(self->m_lastActivityStatus, status) == status || status == 0)
            return;
        Logger::shared().debug(QStringLiteral("Simulating user activity returned ") +
                               QString::number(static_cast<int32_t>(status)));
    });
}

} // namespace stayvane
