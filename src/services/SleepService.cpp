// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/SleepService.h"

#include "platform/log/Logger.h"
#include "platform/power/PowerPlatform.h"

#include <QPointer>
#include <QTimer>

namespace stayvane {
namespace {

struct AssertionKind
{
    PowerAssertionType type;
    const char* enabledPrefix;
    const char* failedPrefix;
    const char* disabledPrefix;
};

const AssertionKind displayKind{PowerAssertionType::preventUserIdleDisplaySleep,
                                "Display sleep prevention enabled (id=", "Display sleep assertion failed: ",
                                "Display sleep prevention disabled (id="};
const AssertionKind systemKind{PowerAssertionType::preventUserIdleSystemSleep,
                               "System sleep prevention enabled (id=", "System sleep assertion failed: ",
                               "System sleep prevention disabled (id="};

void updateAssertion(PowerPlatform& power, const AssertionKind& kind, bool wanted, uint32_t& id)
{
    if (wanted) {
        if (id != 0)
            return;
        const int status = power.createAssertion(kind.type, SleepService::reason, id);
        if (status == 0 && id != 0) {
            Logger::shared().info(QLatin1String(kind.enabledPrefix) + QString::number(id) + QLatin1Char(')'));
            return;
        }
        Logger::shared().error(QLatin1String(kind.failedPrefix) +
                               QString::number(static_cast<int32_t>(status)));
        id = 0;
        return;
    }
    if (id == 0)
        return;
    power.releaseAssertion(id);
    Logger::shared().info(QLatin1String(kind.disabledPrefix) + QString::number(id) + QLatin1Char(')'));
    id = 0;
}

} // namespace

SleepService::SleepService(PowerPlatform& power, QObject* parent) : ObservableObject(parent), m_power(power)
{
    m_power.setAssertionLostHandler([this](uint32_t id) { assertionLost(id); });
}

SleepService::~SleepService()
{
    m_power.setAssertionLostHandler(nullptr);
    allowSleep();
}

// The assertion is gone already: only the state follows, so that nobody is told that
// sleep is still prevented.
void SleepService::assertionLost(uint32_t id)
{
    if (id == 0)
        return;
    if (id == m_systemAssertionID) {
        Logger::shared().error(QStringLiteral("System sleep prevention lost (id=") + QString::number(id) +
                               QLatin1Char(')'));
        m_systemAssertionID = 0;
        setPreventSystemSleep(false);
    } else if (id == m_displayAssertionID) {
        Logger::shared().error(QStringLiteral("Display sleep prevention lost (id=") + QString::number(id) +
                               QLatin1Char(')'));
        m_displayAssertionID = 0;
        setPreventDisplaySleep(false);
    }
}

void SleepService::setPreventDisplaySleep(bool value)
{
    publish(m_preventDisplaySleep, value);
    updateDisplaySleepAssertion();
}

void SleepService::setPreventSystemSleep(bool value)
{
    publish(m_preventSystemSleep, value);
    updateSystemSleepAssertion();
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
    return 0;
}

void SleepService::allowSleep()
{
    setPreventDisplaySleep(false);
    setPreventSystemSleep(false);
    setPreventScreenSaver(false);
    setPreventAutoLock(false);
}

bool SleepService::isPreventingAnything() const
{
    return m_preventDisplaySleep || m_preventSystemSleep || m_preventScreenSaver || m_preventAutoLock;
}

void SleepService::updateDisplaySleepAssertion()
{
    updateAssertion(m_power, displayKind, m_preventDisplaySleep, m_displayAssertionID);
}

void SleepService::updateSystemSleepAssertion()
{
    updateAssertion(m_power, systemKind, m_preventSystemSleep, m_systemAssertionID);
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

void SleepService::declareUserActivity()
{
    const int status = m_power.declareUserActivity(QStringLiteral("Stayvane simulated user activity"));
    if (status != 0)
        Logger::shared().debug(QStringLiteral("Simulating user activity returned ") +
                               QString::number(static_cast<int32_t>(status)));
}

} // namespace stayvane
