// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"
#include "platform/powersource/PowerSourceSnapshot.h"

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <memory>

class QDBusMessage;
class QDBusServiceWatcher;

namespace stayvane {

// The machine's one reader of mains and battery, for the power conditions and the system
// monitor alike: UPower's OnBattery and its display device (the batteries taken together:
// IsPresent, Percentage), read asynchronously and followed through their PropertiesChanged
// signals. A UPower that (re)starts is read again. Where UPower does not run, the kernel's
// power supplies in sysfs are read instead, again every sysfsInterval while it stays away.
class LinuxPowerSource : public QObject, public PowerSourcePlatform
{
    Q_OBJECT
public:
    static constexpr int sysfsIntervalMs = 10'000;

    // sysfsRoot: where the kernel's power supplies are listed (tests use a fixture tree).
    explicit LinuxPowerSource(QDBusConnection systemBus, QString sysfsRoot = QStringLiteral("/sys"));
    ~LinuxPowerSource() override;

    void start(std::function<void()> changed) override;
    void stop() override;
    PowerSourceState state() const override { return m_state; }
    // The same state for readers on other threads; it follows every change.
    std::shared_ptr<const PowerSourceSnapshot> snapshot() const { return m_snapshot; }

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    void readAll();
    void readSysfs();
    void readDaemon();
    void readDisplayDevice();
    void applyDaemon(const QVariantMap& properties);
    void applyDisplayDevice(const QVariantMap& properties);
    void setState(const PowerSourceState& state);
    void connectSignals(bool connect);

    QDBusConnection m_bus;
    QString m_sysfsRoot;
    // Runs while UPower is away.
    QTimer m_sysfsTimer;
    std::shared_ptr<PowerSourceSnapshot> m_snapshot = std::make_shared<PowerSourceSnapshot>();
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
