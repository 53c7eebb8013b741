// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lid/LinuxLid.h"

#include "platform/dbus/DBusCall.h"
#include "platform/log/Logger.h"

#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <cerrno>

namespace stayvane {
namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

struct LidProperty
{
    dbus::Target object; // interface = the interface that owns the property
    QString name;
};

const LidProperty upowerLidPresent{{QStringLiteral("org.freedesktop.UPower"),
                                    QStringLiteral("/org/freedesktop/UPower"),
                                    QStringLiteral("org.freedesktop.UPower")},
                                   QStringLiteral("LidIsPresent")};
const LidProperty upowerLidClosed{upowerLidPresent.object, QStringLiteral("LidIsClosed")};
const LidProperty logindLidClosed{{QStringLiteral("org.freedesktop.login1"),
                                   QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager")},
                                  QStringLiteral("LidClosed")};

const LidProperty& closedProperty(LinuxLid::Backend backend)
{
    return backend == LinuxLid::Backend::upower ? upowerLidClosed : logindLidClosed;
}

std::optional<bool> readBool(const QDBusConnection& bus, const LidProperty& property)
{
    const dbus::CallResult result =
        dbus::call(bus, {property.object.service, property.object.path, propertiesInterface},
                   QStringLiteral("Get"), {property.object.interface, property.name});
    if (!result.ok())
        return std::nullopt;
    const QVariant value = qvariant_cast<QDBusVariant>(result.firstArgument()).variant();
    if (value.metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return value.toBool();
}

} // namespace

// One PropertiesChanged subscription; a change of the lid property is a clamshell-state
// message, any other change of the same interface is some other message.
class LinuxLid::Registration : public QObject
{
    Q_OBJECT
public:
    Registration(QDBusConnection bus, const LidProperty& property, LidMessageHandler handler, QObject* port)
        : QObject(port), m_bus(std::move(bus)), m_property(property), m_handler(std::move(handler)),
          m_ownerWatch(m_property.object.service, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        // A restarted service may hold another value and sends no change for it.
        connect(&m_ownerWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    if (!m_connected || newOwner.isEmpty())
                        return;
                    const LidMessageHandler handler = m_handler;
                    handler(LidMessage::sourceRestarted);
                });
    }

    ~Registration() override { disconnectFromBus(); }

    void disconnectFromBus()
    {
        if (m_connected)
            m_bus.disconnect(m_property.object.service, m_property.object.path, propertiesInterface,
                             QStringLiteral("PropertiesChanged"), {m_property.object.interface}, QString(),
                             this, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        m_connected = false;
    }

    bool connectToBus()
    {
        m_connected =
            m_bus.connect(m_property.object.service, m_property.object.path, propertiesInterface,
                          QStringLiteral("PropertiesChanged"), {m_property.object.interface}, QString(), this,
                          SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
        return m_connected;
    }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated)
    {
        if (!m_connected || interface != m_property.object.interface)
            return;
        const bool lidChanged = changed.contains(m_property.name) || invalidated.contains(m_property.name);
        // The handler may remove this registration.
        const LidMessageHandler handler = m_handler;
        handler(lidChanged ? LidMessage::clamshellStateChange : LidMessage::other);
    }

private:
    QDBusConnection m_bus;
    LidProperty m_property;
    LidMessageHandler m_handler;
    QDBusServiceWatcher m_ownerWatch;
    bool m_connected = false;
};

LinuxLid::LinuxLid(QDBusConnection systemBus, QString sysfsRoot)
    : m_systemBus(std::move(systemBus)), m_sysfsRoot(std::move(sysfsRoot))
{}

LinuxLid::~LinuxLid()
{
    m_notifiers.clear();
    m_ports.clear();
}

uint32_t LinuxLid::nextId()
{
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_sources.count(m_lastId) || m_ports.count(m_lastId) ||
             m_notifiers.count(m_lastId));
    return m_lastId;
}

// logind reports LidClosed on every machine; only a kernel input device with the lid
// switch (SW_LID, bit 0 of its switch capabilities) says that a lid exists.
bool LinuxLid::hasLidSwitch() const
{
    const QDir inputs(m_sysfsRoot + QStringLiteral("/class/input"));
    for (const QString& device : inputs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile capabilities(inputs.filePath(device + QStringLiteral("/capabilities/sw")));
        if (!capabilities.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = capabilities.readAll().simplified().split(' ');
        bool ok = false;
        const qulonglong lowWord = words.constLast().toULongLong(&ok, 16);
        if (ok && (lowWord & 1u))
            return true;
    }
    return false;
}

uint32_t LinuxLid::findLidSource()
{
    std::optional<Backend> backend;
    if (readBool(m_systemBus, upowerLidPresent).value_or(false))
        backend = Backend::upower;
    else if (readBool(m_systemBus, logindLidClosed).has_value() && hasLidSwitch())
        backend = Backend::logind;
    if (!backend)
        return 0;
    const uint32_t id = nextId();
    m_sources.emplace(id, *backend);
    return id;
}

void LinuxLid::releaseLidSource(uint32_t source)
{
    m_sources.erase(source);
}

std::optional<bool> LinuxLid::readLidClosed(uint32_t source)
{
    const auto found = m_sources.find(source);
    if (found == m_sources.end())
        return std::nullopt;
    return readBool(m_systemBus, closedProperty(found->second));
}

uint32_t LinuxLid::createNotificationPort()
{
    if (!m_systemBus.isConnected())
        return 0;
    const uint32_t id = nextId();
    m_ports.emplace(id, std::make_unique<QObject>());
    return id;
}

void LinuxLid::destroyNotificationPort(uint32_t port)
{
    const auto found = m_ports.find(port);
    if (found == m_ports.end())
        return;
    for (auto it = m_notifiers.begin(); it != m_notifiers.end();) {
        if (it->second->parent() == found->second.get())
            it = m_notifiers.erase(it);
        else
            ++it;
    }
    m_ports.erase(found);
}

int LinuxLid::addInterestNotification(uint32_t port, uint32_t source, LidMessageHandler handler,
                                      uint32_t& notifier)
{
    const auto foundPort = m_ports.find(port);
    const auto foundSource = m_sources.find(source);
    if (foundPort == m_ports.end() || foundSource == m_sources.end() || !handler)
        return -EINVAL;
    auto registration = std::make_unique<Registration>(m_systemBus, closedProperty(foundSource->second),
                                                       std::move(handler), foundPort->second.get());
    if (!registration->connectToBus())
        return -EIO;
    notifier = nextId();
    m_notifiers.emplace(notifier, registration.release());
    return 0;
}

void LinuxLid::removeInterestNotification(uint32_t notifier)
{
    const auto found = m_notifiers.find(notifier);
    if (found == m_notifiers.end())
        return;
    // Deleted later: the registration may be the one delivering the current message.
    Registration* registration = found->second;
    registration->disconnectFromBus();
    registration->setParent(nullptr);
    registration->deleteLater();
    m_notifiers.erase(found);
}

int LinuxLid::holdLidSwitch()
{
    // The request is answered later; a refusal is logged when it comes.
    m_lidSwitch.acquire(
        m_systemBus, QStringLiteral("handle-lid-switch"), QStringLiteral("Stayvane"),
        QStringLiteral("Stayvane follows the lid in automatic mode"), QStringLiteral("block"),
        [](int status, const QString& detail) {
            if (status != 0)
                Logger::shared().error(
                    QStringLiteral("Lid switch inhibitor not taken: %1 (%2)").arg(status).arg(detail));
        });
    return 0;
}

void LinuxLid::releaseLidSwitch()
{
    m_lidSwitch.release();
}

} // namespace stayvane

#include "LinuxLid.moc"
