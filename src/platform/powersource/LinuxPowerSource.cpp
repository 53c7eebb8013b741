// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/powersource/LinuxPowerSource.h"

#include "platform/dbus/DBusProperties.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/log/Logger.h"
#include "platform/powersource/SysfsPowerSupplies.h"

#include <QDBusServiceWatcher>
#include <QPointer>
#include <algorithm>
#include <cerrno>

namespace stayvane {
namespace {

// Keeps a current picture of mains or battery power and runs a callback when it changes.
// startMonitoring() subscribes and then reads both UPower objects in full; replies and later
// signals go through applyDaemon() or applyDisplayDevice(), which change a copy of m_state and
// hand it to setState(). The state counts as known once both objects are marked as answered. m_run
// numbers the rounds of reading, so a reply from an earlier round can be told apart.
const dbus::Target daemon{QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"),
                          QStringLiteral("org.freedesktop.UPower")};
const dbus::Target displayDevice{daemon.service,
                                 QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"),
                                 QStringLiteral("org.freedesktop.UPower.Device")};

// The property's value when it has the type UPower gives it; a value of another type is
// refused with an error line and leaves `current` as it was.
template <typename T>
void readTyped(const QVariantMap& properties, const QString& name, QLatin1StringView signature, T& current)
{
    // Change signals may carry only some properties; an absent one keeps its current value without
    // an error line.
    if (!properties.contains(name))
        return;
    const QVariant value = properties.value(name);
    if (const std::optional<T> typed = dbus::typedValue<T>(value, signature)) {
        current = *typed;
        return;
    }
    Logger::shared().error(
        QStringLiteral("Power source refused: %1 %2 has the wrong type (%3)")
            .arg(daemon.service, name, dbus::typeMismatch(signature, dbus::signatureOf(value))));
}

} // namespace

LinuxPowerSource::LinuxPowerSource(QDBusConnection systemBus, QString sysfsRoot)
    : m_bus(std::move(systemBus)), m_sysfsRoot(std::move(sysfsRoot))
{
    m_sysfsTimer.setInterval(sysfsIntervalMs);
    connect(&m_sysfsTimer, &QTimer::timeout, this, [this] { setState(readSysfsPowerSupplies(m_sysfsRoot)); });
}

LinuxPowerSource::~LinuxPowerSource()
{
    stop();
}

void LinuxPowerSource::start(std::function<void()> changed)
{
    const bool wasMonitoring = static_cast<bool>(m_owner);
    m_changed = std::move(changed);
    if (wasMonitoring)
        return;
    if (!m_bus.isConnected()) {
        readSysfs();
        return;
    }
    m_owner = std::make_unique<QDBusServiceWatcher>(daemon.service, m_bus,
                                                    QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (!newOwner.isEmpty()) {
                    readAll();
                    return;
                }
                readSysfs();
            });
    connectSignals(true);
    readAll();
}

void LinuxPowerSource::stop()
{
    m_changed = nullptr;
    m_sysfsTimer.stop();
    if (!m_owner)
        return;
    connectSignals(false);
    m_owner.reset();
    ++m_run;
}

void LinuxPowerSource::connectSignals(bool connect)
{
    for (const dbus::Target* object : {&daemon, &displayDevice}) {
        if (connect)
            m_bus.connect(object->service, object->path, dbus::propertiesInterface,
                          QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)));
        else
            m_bus.disconnect(object->service, object->path, dbus::propertiesInterface,
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(propertiesChanged(QDBusMessage)));
    }
}

void LinuxPowerSource::readAll()
{
    ++m_run;
    m_sysfsTimer.stop();
    m_daemonAnswered = m_deviceAnswered = false;
    readDaemon();
    readDisplayDevice();
}

void LinuxPowerSource::readDaemon()
{
    const QPointer<LinuxPowerSource> self(this);
    const quint64 run = m_run;
    dbus::getAllProperties(
        m_bus, daemon, [self, run](int status, const std::optional<QVariantMap>& properties) {
            if (!self || run != self->m_run)
                return;
            if (status == -ENOENT) {
                self->readSysfs();
                return;
            }
            self->m_daemonAnswered = true;
            // Without an answer there is nothing that says the machine runs on battery.
            self->applyDaemon(properties.value_or(QVariantMap{{QStringLiteral("OnBattery"), false}}));
        });
}

void LinuxPowerSource::readDisplayDevice()
{
    const QPointer<LinuxPowerSource> self(this);
    const quint64 run = m_run;
    dbus::getAllProperties(
        m_bus, displayDevice, [self, run](int, const std::optional<QVariantMap>& properties) {
            if (!self || run != self->m_run)
                return;
            // Set before applying, because applyDisplayDevice() works out isKnown from it.
            self->m_deviceAnswered = true;
            // No display device: no battery.
            self->applyDisplayDevice(properties.value_or(QVariantMap{{QStringLiteral("IsPresent"), false}}));
        });
}

// UPower is not there: the kernel's figures stand in, read again while it stays away.
// Answers UPower still owes are dropped.
void LinuxPowerSource::readSysfs()
{
    ++m_run;
    m_daemonAnswered = m_deviceAnswered = true;
    m_isPresent = false;
    m_percentage.reset();
    setState(readSysfsPowerSupplies(m_sysfsRoot));
    if (m_changed)
        m_sysfsTimer.start();
}

void LinuxPowerSource::applyDaemon(const QVariantMap& properties)
{
    PowerSourceState next = m_state;
    readTyped(properties, QStringLiteral("OnBattery"), QLatin1StringView("b"), next.onBattery);
    next.isKnown = m_daemonAnswered && m_deviceAnswered;
    setState(next);
}

void LinuxPowerSource::applyDisplayDevice(const QVariantMap& properties)
{
    // Presence and charge are cached apart because a signal may carry just one: with 57 stored,
    // IsPresent false hides the charge and a later IsPresent true brings 57 back.
    readTyped(properties, QStringLiteral("IsPresent"), QLatin1StringView("b"), m_isPresent);
    if (properties.contains(QStringLiteral("Percentage"))) {
        // A wrong type leaves -1, so the check below keeps the earlier charge, as it does for a
        // negative number or NaN; 100.4 is stored as 100.
        double percentage = -1.0;
        readTyped(properties, QStringLiteral("Percentage"), QLatin1StringView("d"), percentage);
        if (percentage >= 0.0)
            m_percentage = std::min(percentage, 100.0);
    }
    PowerSourceState next = m_state;
    // A battery whose charge is not known yet is no reason to stop anything.
    next.batteryPercentage = m_isPresent ? m_percentage : std::nullopt;
    next.isKnown = m_daemonAnswered && m_deviceAnswered;
    setState(next);
}

void LinuxPowerSource::setState(const PowerSourceState& state)
{
    if (state == m_state)
        return;
    m_state = state;
    m_snapshot->set(state);
    if (m_changed)
        m_changed();
}

void LinuxPowerSource::propertiesChanged(const QDBusMessage& message)
{
    const std::optional<dbus::PropertiesChange> change = dbus::readPropertiesChanged(message);
    if (!change) {
        Logger::shared().error(
            QStringLiteral("Power source refused: %1 PropertiesChanged has the wrong type (%2)")
                .arg(daemon.service, dbus::typeMismatch(QLatin1StringView("sa{sv}as"), message.signature())));
        return;
    }
    // Path and interface must both match, as one object can announce changes of several
    // interfaces.
    const bool fromDaemon = message.path() == daemon.path && change->interface == daemon.interface;
    const bool fromDevice =
        message.path() == displayDevice.path && change->interface == displayDevice.interface;
    if (fromDaemon) {
        // An invalidated property is named without its value, so the whole object is read again
        // and the values in this signal are left to that reply.
        if (change->invalidated.contains(QStringLiteral("OnBattery")))
            readDaemon();
        else
            applyDaemon(change->changed);
    } else if (fromDevice) {
        if (change->invalidated.contains(QStringLiteral("IsPresent")) ||
            change->invalidated.contains(QStringLiteral("Percentage")))
            readDisplayDevice();
        else
            applyDisplayDevice(change->changed);
    }
}

} // namespace stayvane
