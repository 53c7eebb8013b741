// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

namespace stayvane {

// UPower's OnBattery and its display device (the batteries taken together: IsPresent,
// Percentage), read asynchronously and followed through their PropertiesChanged signals.
// A UPower that (re)starts is read again; without UPower there is no battery and the
// machine counts as on mains power.
class LinuxPowerSource : public QObject, public PowerSourcePlatform
{
    Q_OBJECT
public:
    explicit LinuxPowerSource(QDBusConnection systemBus);
    ~LinuxPowerSource() override;

    void start(std::function<void()> changed) override;
    void stop() override;
    PowerSourceState state() const override { return m_state; }

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    void readAll();
    void readDaemon();
    void readDisplayDevice();
    void applyDaemon(const QVariantMap& properties);
    void applyDisplayDevice(const QVariantMap& properties);
    void setState(const PowerSourceState& state);
    void connectSignals(bool connect);

    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_owner;
    std::function<void()> m_changed;
    PowerSourceState m_state;
    bool m_daemonAnswered = false;
    bool m_deviceAnswered = false;
    bool m_isPresent = false;
    std::optional<double> m_percentage;
    // Answers to reads made before the last restart, or before stopping, are dropped.
    quint64 m_run = 0;
};

} // namespace stayvane
