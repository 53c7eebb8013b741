// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/SleepService.h"

#include "platform/log/Logger.h"
#include "platform/power/PowerPlatform.h"

#include <QPointer>
#include <QTimer>
#include <memory>
#include <utility>

namespace stayvane {

using State = MeasureStatus::State;

SleepService::SleepService(PowerPlatform& power, QObject* parent)
    : ObservableObject(parent), m_power(power),
      m_display{PowerAssertionType::preventUserIdleDisplaySleep, "Display sleep", 0, 0, {}, {}},
      m_system{PowerAssertionType::preventUserIdleSystemSleep, "System sleep", 0, 0, {}, {}},
      m_lid{PowerAssertionType::preventLidSleep, "Lid sleep", 0, 0, {}, {}}
{
    m_power.setAssertionLostHandler([this](uint32_t id) { assertionLost(id); });
    m_power.setServiceAppearedHandler([this] { retryRefused(); });
}

SleepService::~SleepService()
{
    m_power.setAssertionLostHandler(nullptr);
    m_power.setServiceAppearedHandler(nullptr);
    allowSleep();
}

void SleepService::updateAssertion(Assertion& assertion, bool wanted)
{
    if (wanted) {
        if (assertion.status.state == State::pending || assertion.status.state == State::held)
            return;
        publish(assertion.status, MeasureStatus{State::pending, QString()});
        assertion.id = request(assertion);
        return;
    }
    const State previous = assertion.status.state;
    if (previous == State::off)
        return;
    publish(assertion.status, MeasureStatus{});
    assertion.loggedRefusal.clear();
    if (const uint32_t replacement = std::exchange(assertion.replacement, 0))
        m_power.releaseAssertion(replacement);
    const uint32_t id = std::exchange(assertion.id, 0);
    if (previous == State::pending || previous == State::held)
        m_power.releaseAssertion(id);
    if (previous == State::held)
        Logger::shared().info(QLatin1String(assertion.name) + QStringLiteral(" prevention disabled (id=") +
                              QString::number(id) + QLatin1Char(')'));
}

// Asks for the assertion under the current reason; its answer is applied when it comes.
uint32_t SleepService::request(Assertion& assertion)
{
    QPointer<SleepService> self(this);
    // The identifier is known once the call returns; an answer for an older request
    // (which the platform does not send) would find another one.
    auto requested = std::make_shared<uint32_t>(0);
    Assertion* target = &assertion;
    *requested = m_power.createAssertion(assertion.type, m_reason,
                                         [self, target, requested](const AssertionOutcome& outcome) {
                                             if (self)
                                                 self->assertionAnswered(*target, *requested, outcome);
                                         });
    return *requested;
}

void SleepService::setReason(const QString& text)
{
    const QString next = text.isEmpty() ? defaultReason : text;
    if (next == m_reason)
        return;
    m_reason = next;
    for (Assertion* assertion : {&m_display, &m_system, &m_lid})
        renameAssertion(*assertion);
}

void SleepService::renameAssertion(Assertion& assertion)
{
    switch (assertion.status.state) {
    case State::pending:
        // Nothing holds yet: the request is made again under the new name.
        m_power.releaseAssertion(assertion.id);
        assertion.id = request(assertion);
        break;
    case State::held:
        if (assertion.replacement)
            m_power.releaseAssertion(assertion.replacement);
        assertion.replacement = request(assertion);
        break;
    case State::off:
    case State::refused:
        break;
    }
}

void SleepService::assertionAnswered(Assertion& assertion, uint32_t id, const AssertionOutcome& outcome)
{
    if (id != 0 && id == assertion.replacement) {
        replacementAnswered(assertion, id, outcome);
        return;
    }
    if (id == 0 || id != assertion.id || assertion.status.state != State::pending)
        return;
    if (outcome.status == 0) {
        assertion.loggedRefusal.clear();
        publish(assertion.status, MeasureStatus{State::held, outcome.detail});
        Logger::shared().info(QLatin1String(assertion.name) + QStringLiteral(" prevention enabled (id=") +
                              QString::number(id) + QLatin1Char(')'));
        Logger::shared().debug(QLatin1String(assertion.name) + QStringLiteral(" prevention held by ") +
                               outcome.detail);
        return;
    }
    publish(assertion.status, MeasureStatus{State::refused, outcome.detail});
    assertion.id = 0;
    QString line = QLatin1String(assertion.name) + QStringLiteral(" assertion failed: ") +
                   QString::number(static_cast<int32_t>(outcome.status));
    if (!outcome.detail.isEmpty())
        line += QStringLiteral(" (") + outcome.detail + QLatin1Char(')');
    if (line != assertion.loggedRefusal)
        Logger::shared().error(line);
    assertion.loggedRefusal = line;
}

// The renamed assertion holds: the old one goes. Refused, the old one keeps holding under
// its old name.
void SleepService::replacementAnswered(Assertion& assertion, uint32_t id, const AssertionOutcome& outcome)
{
    assertion.replacement = 0;
    if (outcome.status != 0) {
        Logger::shared().error(
            QLatin1String(assertion.name) + QStringLiteral(" prevention keeps its previous reason: ") +
            QString::number(static_cast<int32_t>(outcome.status)) +
            (outcome.detail.isEmpty() ? QString()
                                      : QStringLiteral(" (") + outcome.detail + QLatin1Char(')')));
        return;
    }
    publish(assertion.status, MeasureStatus{State::held, outcome.detail});
    const uint32_t previous = std::exchange(assertion.id, id);
    m_power.releaseAssertion(previous);
    Logger::shared().info(QLatin1String(assertion.name) + QStringLiteral(" prevention renewed (id=") +
                          QString::number(previous) + QStringLiteral(" -> ") + QString::number(id) +
                          QStringLiteral("): ") + m_reason);
}

// A refused assertion whose flag is still on is asked for again.
void SleepService::retryRefused()
{
    const auto retry = [this](Assertion& assertion, bool wanted) {
        if (wanted && assertion.status.state == State::refused)
            updateAssertion(assertion, true);
    };
    retry(m_display, m_preventDisplaySleep);
    retry(m_system, m_preventSystemSleep);
    retry(m_lid, m_preventLidSleep);
}

// The assertion is gone already: only the state follows, so that nobody is told that
// sleep is still prevented.
void SleepService::assertionLost(uint32_t id)
{
    if (id == 0)
        return;
    for (Assertion* assertion : {&m_display, &m_system, &m_lid}) {
        if (heldID(*assertion) != id)
            continue;
        Logger::shared().error(QLatin1String(assertion->name) + QStringLiteral(" prevention lost (id=") +
                               QString::number(id) + QLatin1Char(')'));
        if (assertion->replacement) {
            // Its renamed successor is on its way: it becomes the request to wait for.
            assertion->id = std::exchange(assertion->replacement, 0);
            publish(assertion->status, MeasureStatus{State::pending, QString()});
            return;
        }
        publish(assertion->status, MeasureStatus{});
        assertion->id = 0;
        if (assertion == &m_display)
            setPreventDisplaySleep(false);
        else if (assertion == &m_system)
            setPreventSystemSleep(false);
        else
            setPreventLidSleep(false);
        return;
    }
}

void SleepService::setPreventDisplaySleep(bool value)
{
    publish(m_preventDisplaySleep, value);
    updateAssertion(m_display, value);
}

void SleepService::setPreventSystemSleep(bool value)
{
    publish(m_preventSystemSleep, value);
    updateAssertion(m_system, value);
}

void SleepService::setPreventLidSleep(bool value)
{
    publish(m_preventLidSleep, value);
    updateAssertion(m_lid, value);
}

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

bool SleepService::isPreventingAnything() const
{
    return m_preventDisplaySleep || m_preventSystemSleep || m_preventScreenSaver || m_preventAutoLock ||
           m_preventLidSleep;
}

bool SleepService::isWaitingForAnswers() const
{
    return m_display.status.state == State::pending || m_system.status.state == State::pending ||
           m_lid.status.state == State::pending;
}

bool SleepService::holdsOrWaits() const
{
    const auto holdsOrWaits = [](const Assertion& assertion) {
        return assertion.status.state == State::pending || assertion.status.state == State::held;
    };
    return holdsOrWaits(m_display) || holdsOrWaits(m_system) || holdsOrWaits(m_lid) || m_userActivityTimer;
}

QStringList SleepService::unheldMeasures() const
{
    QStringList lines;
    for (const Assertion* assertion : {&m_display, &m_system, &m_lid}) {
        const QString name = QLatin1String(assertion->name) + QStringLiteral(" prevention");
        if (assertion->status.state == State::refused)
            lines << name + QStringLiteral(" not held: ") +
                         (assertion->status.detail.isEmpty() ? QStringLiteral("refused")
                                                             : assertion->status.detail);
        else if (assertion->status.state == State::pending)
            lines << name + QStringLiteral(" pending: waiting for the desktop to answer");
    }
    return lines;
}

QStringList SleepService::unheldMeasureNames() const
{
    QStringList names;
    for (const Assertion* assertion : {&m_display, &m_system, &m_lid})
        if (assertion->status.state == State::refused)
            names << QLatin1String(assertion->name) + QStringLiteral(" prevention");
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
    if (m_userActivityTimer)
        return;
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
