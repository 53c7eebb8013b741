// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/lid/LinuxLid.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusProperties.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/log/Logger.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <cerrno>
#include <utility>

namespace stayvane {
namespace {

// Reading goes through the standard Properties interface on the object; the owning interface is
// sent along as an argument and compared with the one a change signal names.
struct LidProperty
{
    dbus::Target object; // interface = the interface that owns the property
    QString name;
};

const LidProperty upowerLidPresent{{QStringLiteral("org.freedesktop.UPower"),
                                    QStringLiteral("/org/freedesktop/UPower"),
                                    QStringLiteral("org.freedesktop.UPower")},
                                   QStringLiteral("LidIsPresent")};
// Copies the object from the constant above, which works because constants within one file are
// initialised in order.
const LidProperty upowerLidClosed{upowerLidPresent.object, QStringLiteral("LidIsClosed")};
const LidProperty logindLidClosed{{QStringLiteral("org.freedesktop.login1"),
                                   QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager")},
                                  QStringLiteral("LidClosed")};

// Returning a reference is fine because both constants live as long as the program.
const LidProperty& closedProperty(LinuxLid::Backend backend)
{
    return backend == LinuxLid::Backend::upower ? upowerLidClosed : logindLidClosed;
}

void logWrongType(const LidProperty& property, const QString& got)
{
    Logger::shared().error(
        QStringLiteral("Lid state refused: %1 %2 has the wrong type (%3)")
            .arg(property.object.service, property.name, dbus::typeMismatch(QLatin1StringView("b"), got)));
}

// What a service answered for a boolean property: whether it answered at all, and the
// value when it is a boolean.
struct BoolReply
{
    bool answered = false;
    std::optional<bool> value;
};

void readBool(const QDBusConnection& bus, const LidProperty& property, std::function<void(BoolReply)> done)
{
    dbus::getProperty(
        bus, property.object, property.name,
        [property, done = std::move(done)](const dbus::CallResult& result, const QVariant& value) {
            BoolReply reply;
            reply.answered = result.ok();
            if (reply.answered) {
                reply.value = dbus::typedValue<bool>(value, QLatin1StringView("b"));
                if (!reply.value)
                    logWrongType(property,
                                 value.isValid() ? dbus::signatureOf(value) : result.reply.signature());
            }
            done(reply);
        });
}

} // namespace

// Finds out which service reports the lid and keeps its last answer. Every probe starts
// from nothing; answers to an earlier probe are dropped.
class LinuxLid::Reader : public QObject
{
    Q_OBJECT
public:
    Reader(QDBusConnection bus, std::function<bool()> hasLidSwitch, std::function<void(LidMessage)> deliver)
        : m_bus(std::move(bus)), m_hasLidSwitch(std::move(hasLidSwitch)), m_deliver(std::move(deliver)),
          m_owners(upowerLidPresent.object.service, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        m_owners.addWatchedService(logindLidClosed.object.service);
        // A restarted (or newly started) service may hold another value and sends no change for it.
        connect(&m_owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString& service, const QString&, const QString& newOwner) {
                    if (newOwner.isEmpty())
                        return;
                    if (!m_backend || closedProperty(*m_backend).object.service == service)
                        probe(LidMessage::sourceRestarted);
                });
        for (const LidProperty* property : {&upowerLidClosed, &logindLidClosed})
            m_bus.connect(property->object.service, property->object.path, dbus::propertiesInterface,
                          QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)));
    }

    ~Reader() override
    {
        for (const LidProperty* property : {&upowerLidClosed, &logindLidClosed})
            m_bus.disconnect(property->object.service, property->object.path, dbus::propertiesInterface,
                             QStringLiteral("PropertiesChanged"), this,
                             SLOT(propertiesChanged(QDBusMessage)));
    }

    // Empty during a probe and whenever the last answer held no boolean.
    std::optional<bool> closed() const { return m_closed; }

    // Reads which service has the lid and its state, then sends `announce`
    // (sourceUnavailable when no service reports a lid).
    void probe(LidMessage announce)
    {
        // Outdates the callbacks of an earlier probe or read, which compare their own number with
        // m_run.
        const quint64 run = ++m_run;
        // Emptied at once, so nobody reads the previous state as current while the answers are on
        // their way.
        m_backend.reset();
        m_closed.reset();
        m_changedWhileProbing = false;
        const QPointer<Reader> self(this);
        readBool(m_bus, upowerLidPresent, [self, run, announce](BoolReply present) {
            if (!self || run != self->m_run)
                return;
            // Only a clear yes selects UPower. No answer, a wrong type and false all lead on to
            // logind.
            if (present.value.value_or(false)) {
                readBool(self->m_bus, upowerLidClosed, [self, run, announce](BoolReply closed) {
                    if (self && run == self->m_run)
                        self->found(Backend::upower, closed.value, announce);
                });
                return;
            }
            // logind reports LidClosed on every machine; only the kernel knows of a lid switch.
            readBool(self->m_bus, logindLidClosed, [self, run, announce](BoolReply closed) {
                if (!self || run != self->m_run)
                    return;
                // An answer of the wrong type still counts as a source, with its state unknown.
                // The kernel's devices are looked through only if logind answered.
                if (closed.answered && self->m_hasLidSwitch())
                    self->found(Backend::logind, closed.value, announce);
                else
                    self->m_deliver(LidMessage::sourceUnavailable);
            });
        });
    }

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message)
    {
        // A change that arrives while the lid is being probed may come before the answer
        // that was read ahead of it: the state is read again once the probe is done.
        if (!m_backend) {
            m_changedWhileProbing = true;
            return;
        }
        const LidProperty& property = closedProperty(*m_backend);
        if (message.path() != property.object.path)
            return;
        const std::optional<dbus::PropertiesChange> change = dbus::readPropertiesChanged(message);
        if (!change) {
            Logger::shared().error(
                QStringLiteral("Lid state refused: %1 PropertiesChanged has the wrong type (%2)")
                    .arg(property.object.service,
                         dbus::typeMismatch(QLatin1StringView("sa{sv}as"), message.signature())));
            return;
        }
        if (change->interface != property.object.interface)
            return;
        const QVariantMap& changed = change->changed;
        if (changed.contains(property.name)) {
            const QVariant value = changed.value(property.name);
            const std::optional<bool> closed = dbus::typedValue<bool>(value, QLatin1StringView("b"));
            if (!closed) {
                logWrongType(property, dbus::signatureOf(value));
                return;
            }
            m_closed = closed;
            m_deliver(LidMessage::stateChanged);
        } else if (change->invalidated.contains(property.name)) {
            const quint64 run = m_run;
            const QPointer<Reader> self(this);
            readBool(m_bus, property, [self, run](BoolReply closed) {
                if (!self || run != self->m_run)
                    return;
                self->m_closed = closed.value;
                self->m_deliver(LidMessage::stateChanged);
            });
        } else {
            m_deliver(LidMessage::other);
        }
    }

private:
    void found(Backend backend, std::optional<bool> closed, LidMessage announce)
    {
        m_backend = backend;
        m_closed = closed;
        // Sent after both fields are set, because handlers may read the state at once.
        m_deliver(announce);
        // The flag is tested after the handlers have run. If one of them started a new probe, that
        // probe has cleared both the flag and m_backend, and readAgain() must not run without a
        // backend.
        if (std::exchange(m_changedWhileProbing, false))
            readAgain();
    }

    void readAgain()
    {
        const quint64 run = m_run;
        const QPointer<Reader> self(this);
        readBool(m_bus, closedProperty(*m_backend), [self, run](BoolReply closed) {
            if (!self || run != self->m_run || !closed.value)
                return;
            self->m_closed = closed.value;
            self->m_deliver(LidMessage::stateChanged);
        });
    }

    QDBusConnection m_bus;
    std::function<bool()> m_hasLidSwitch;
    std::function<void(LidMessage)> m_deliver;
    QDBusServiceWatcher m_owners;
    // Empty during a probe and after one that found no lid; propertiesChanged() then only notes
    // that something changed.
    std::optional<Backend> m_backend;
    std::optional<bool> m_closed;
    bool m_changedWhileProbing = false;
    quint64 m_run = 0;
};

LinuxLid::LinuxLid(QDBusConnection systemBus, QString sysfsRoot)
    : m_systemBus(std::move(systemBus)), m_sysfsRoot(std::move(sysfsRoot))
{}

// Defined here because destroying the Reader needs its full type, which only this file has.
LinuxLid::~LinuxLid() = default;

uint32_t LinuxLid::nextId()
{
    do {
        ++m_lastId;
    } while (m_lastId == 0 || m_sources.count(m_lastId) || m_subscriptions.count(m_lastId));
    return m_lastId;
}

// logind reports LidClosed on every machine; only a kernel input device with the lid
// switch (SW_LID, bit 0 of its switch capabilities) says that a lid exists.
bool LinuxLid::hasLidSwitch() const
{
    const QDir inputs(m_sysfsRoot + QStringLiteral("/class/input"));
    for (const QString& device : inputs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile capabilities(inputs.filePath(device + QStringLiteral("/capabilities/sw")));
        // A device whose file cannot be opened is passed over, not taken as an error.
        if (!capabilities.open(QIODevice::ReadOnly))
            continue;
        // The file holds hexadecimal words with the highest first, so bit 0 is in the last one:
        // "21" has it set, "20" does not. An empty file still splits into one empty word, which
        // makes constLast() valid and the conversion fail.
        const QList<QByteArray> words = capabilities.readAll().simplified().split(' ');
        bool ok = false;
        const qulonglong lowWord = words.constLast().toULongLong(&ok, 16);
        if (ok && (lowWord & 1u))
            return true;
    }
    return false;
}

void LinuxLid::deliver(LidMessage message)
{
    // Handlers may unsubscribe (themselves included) while we go through them.
    const auto subscriptions = m_subscriptions;
    for (const auto& [id, handler] : subscriptions) {
        if (m_subscriptions.count(id))
            handler(message);
    }
}

uint32_t LinuxLid::findLidSource()
{
    if (!m_systemBus.isConnected())
        return 0;
    if (!m_reader)
        m_reader = std::make_unique<Reader>(
            m_systemBus, [this] { return hasLidSwitch(); }, [this](LidMessage message) { deliver(message); });
    m_reader->probe(LidMessage::stateChanged);
    const uint32_t id = nextId();
    m_sources.insert(id);
    return id;
}

void LinuxLid::releaseLidSource(uint32_t source)
{
    m_sources.erase(source);
}

std::optional<bool> LinuxLid::readLidClosed(uint32_t source)
{
    // An id that was released or never given out reads as unknown, not as an open lid.
    if (!m_sources.count(source) || !m_reader)
        return std::nullopt;
    return m_reader->closed();
}

int LinuxLid::subscribe(uint32_t source, LidMessageHandler handler, uint32_t& subscription)
{
    if (!m_sources.count(source) || !handler)
        return -EINVAL;
    subscription = nextId();
    m_subscriptions.emplace(subscription, std::move(handler));
    return 0;
}

void LinuxLid::unsubscribe(uint32_t subscription)
{
    m_subscriptions.erase(subscription);
}

int LinuxLid::holdLidSwitch()
{
    // The request is answered later; a refusal is logged when it comes.
    m_lidSwitch =
        LidSwitchLock::on(m_systemBus)
            ->hold(LidSwitchUser::automaticMode,
                   QStringLiteral("Stayvane: follows the lid in automatic mode"),
                   [](int status, const QString& detail) {
                       if (status != 0)
                           Logger::shared().error(QStringLiteral("Lid switch inhibitor not taken: %1 (%2)")
                                                      .arg(status)
                                                      .arg(detail));
                   });
    return 0;
}

void LinuxLid::releaseLidSwitch()
{
    m_lidSwitch.release();
}

} // namespace stayvane

#include "LinuxLid.moc"
