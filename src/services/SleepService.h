// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ObservableObject.h"

#include <QString>
#include <cstdint>
#include <memory>

class QTimer;

namespace stayvane {

class PowerPlatform;

// Keeps the machine and its screen awake: two power assertions (idle display sleep,
// idle system sleep) and a 30-second user-activity declaration, each switched by a flag.
class SleepService : public ObservableObject
{
    Q_OBJECT
public:
    explicit SleepService(PowerPlatform& power, QObject* parent = nullptr);
    ~SleepService() override;

    static constexpr int userActivityIntervalMs = 30'000;
    static inline const QString reason = QStringLiteral("Stayvane preventing sleep for clamshell mode");

    bool preventDisplaySleep() const { return m_preventDisplaySleep; }
    bool preventSystemSleep() const { return m_preventSystemSleep; }
    bool preventScreenSaver() const { return m_preventScreenSaver; }
    bool preventAutoLock() const { return m_preventAutoLock; }
    void setPreventDisplaySleep(bool value);
    void setPreventSystemSleep(bool value);
    void setPreventScreenSaver(bool value);
    void setPreventAutoLock(bool value);

    // Returns 0; a refused assertion is only logged.
    int preventSleep();
    void allowSleep();

    bool isPreventingAnything() const;
    uint32_t displayAssertionID() const { return m_displayAssertionID; }
    uint32_t systemAssertionID() const { return m_systemAssertionID; }
    const QTimer* userActivityTimer() const { return m_userActivityTimer.get(); }

private:
    void updateDisplaySleepAssertion();
    void updateSystemSleepAssertion();
    void updateUserActivitySimulation();
    void startUserActivitySimulation();
    void stopUserActivitySimulation();
    void declareUserActivity();
    void assertionLost(uint32_t id);

    PowerPlatform& m_power;
    bool m_preventDisplaySleep = false;
    bool m_preventSystemSleep = false;
    bool m_preventScreenSaver = false;
    bool m_preventAutoLock = false;
    uint32_t m_displayAssertionID = 0;
    uint32_t m_systemAssertionID = 0;
    std::unique_ptr<QTimer> m_userActivityTimer;
};

} // namespace stayvane
