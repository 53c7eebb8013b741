// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/KGlobalAccelShortcut.h"

#include "platform/dbus/DBusCall.h"
#include "platform/dbus/DBusTypes.h"
#include "platform/keys/ShortcutNotation.h"
#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>
#include <cerrno>

namespace stayvane {
namespace {

// What kglobalaccel says about one action holding a key (KGlobalShortcutInfo).
struct ShortcutInfo
{
    QString actionUnique;
    QString actionFriendly;
    QString componentUnique;
    QString componentFriendly;
    QString contextUnique;
    QString contextFriendly;
    QList<int> keys;
    QList<int> defaultKeys;
};

} // namespace
} // namespace stayvane

Q_DECLARE_METATYPE(stayvane::ShortcutInfo)

namespace stayvane {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutInfo& info)
{
    argument.beginStructure();
    argument << info.actionUnique << info.actionFriendly << info.componentUnique << info.componentFriendly
             << info.contextUnique << info.contextFriendly << info.keys << info.defaultKeys;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutInfo& info)
{
    argument.beginStructure();
    argument >> info.actionUnique >> info.actionFriendly >> info.componentUnique >> info.componentFriendly >>
        info.contextUnique >> info.contextFriendly >> info.keys >> info.defaultKeys;
    argument.endStructure();
    return argument;
}

void registerAccelTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<QList<int>>();
        qDBusRegisterMetaType<ShortcutInfo>();
        qDBusRegisterMetaType<QList<ShortcutInfo>>();
        return true;
    }();
    Q_UNUSED(registered);
}

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString accelInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const dbus::Target globalAccel{service, QStringLiteral("/kglobalaccel"), accelInterface};
const QStringList shortcutChangedSignals{QStringLiteral("yourShortcutsChanged"),
                                         QStringLiteral("yourShortcutGotChanged")};
const auto keyListSignature = QLatin1StringView("ai");
const auto infoListSignature = QLatin1StringView("a(ssssssaiai)");

// kglobalaccel's setShortcut flags.
constexpr uint setPresent = 2;
constexpr uint noAutoloading = 4;
constexpr uint isDefault = 8;

// The keys of a list of key sequences (a(ai)): the first key of each.
QList<int> firstKeysOf(const QDBusArgument& sequences)
{
    QList<int> keys;
    sequences.beginArray();
    while (!sequences.atEnd()) {
        QList<int> sequence;
        sequences.beginStructure();
        sequences >> sequence;
        sequences.endStructure();
        keys << sequence.value(0);
    }
    sequences.endArray();
    return keys;
}

// The first key of a list kglobalaccel answers (0 stands for none).
int firstKey(const QList<int>& keys)
{
    for (int key : keys) {
        if (key != 0)
            return key;
    }
    return 0;
}

} // namespace

KGlobalAccelShortcut::KGlobalAccelShortcut(QDBusConnection sessionBus, QString componentUnique,
                                           QString componentFriendly, std::function<void()> changed)
    : m_bus(std::move(sessionBus)), m_component(std::move(componentUnique)),
      m_componentFriendly(std::move(componentFriendly)), m_changed(std::move(changed)),
      m_serviceWatch(service, m_bus, QDBusServiceWatcher::WatchForRegistration)
{
    registerAccelTypes();
    m_shortcut.holder = ShortcutHolder::kdeGlobalAccel;
    m_shortcut.settings = QStringLiteral("System Settings → Shortcuts → ") + m_componentFriendly;
    // kglobalaccel came (again, with KWin): what it knew of us is gone with the old one.
    // One that our own first call started answers that call.
    connect(&m_serviceWatch, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (m_handler && m_state != GlobalKeys::waiting)
            registerAction(false);
    });
}

KGlobalAccelShortcut::~KGlobalAccelShortcut()
{
    m_changed = nullptr;
    stop();
}

QStringList KGlobalAccelShortcut::actionId() const
{
    return {m_component, actionUnique, m_componentFriendly, actionFriendly};
}

void KGlobalAccelShortcut::start(const KeyEvent& shortcut, KeyEventHandler handler)
{
    if (m_handler || !handler)
        return;
    m_wanted = shortcut;
    m_handler = std::move(handler);
    for (const QString& signal : shortcutChangedSignals)
        m_bus.connect(service, globalAccel.path, accelInterface, signal, this,
                      SLOT(handleShortcutChanged(QDBusMessage)));
    registerAction(false);
}

void KGlobalAccelShortcut::stop()
{
    if (!m_handler)
        return;
    m_handler = nullptr;
    ++m_run;
    disconnectSignals();
    if (m_registered)
        dbus::callNoReply(m_bus, globalAccel, QStringLiteral("setInactive"), {actionId()});
    m_registered = false;
    update(GlobalKeys::notBound,
           shortcutNotation::readableQtKey(shortcutNotation::qtKeyCombination(m_wanted)));
}

void KGlobalAccelShortcut::request()
{
    if (m_handler && m_state != GlobalKeys::waiting)
        registerAction(true);
}

void KGlobalAccelShortcut::disconnectSignals()
{
    for (const QString& signal : shortcutChangedSignals)
        m_bus.disconnect(service, globalAccel.path, accelInterface, signal, this,
                         SLOT(handleShortcutChanged(QDBusMessage)));
    if (!m_componentPath.isEmpty())
        m_bus.disconnect(service, m_componentPath, componentInterface,
                         QStringLiteral("globalShortcutPressed"), this, SLOT(handlePressed(QDBusMessage)));
    m_componentPath.clear();
}

void KGlobalAccelShortcut::update(GlobalKeys state, const QString& keys, const QString& takenBy,
                                  const QString& failure)
{
    if (state == m_state && keys == m_shortcut.keys && takenBy == m_shortcut.takenBy &&
        failure == m_shortcut.failure)
        return;
    m_state = state;
    m_shortcut.keys = keys;
    m_shortcut.takenBy = takenBy;
    m_shortcut.failure = failure;
    if (m_changed)
        m_changed();
}

// kglobalaccel knows the action only once doRegister is through. It answers in order:
// getComponent before setShortcut, so presses are heard by the time the keys are reported
// bound. overrideSavedKeys sets our keys over those kglobalaccel keeps for the action.
void KGlobalAccelShortcut::registerAction(bool overrideSavedKeys)
{
    const quint64 run = ++m_run;
    const int key = shortcutNotation::qtKeyCombination(m_wanted);
    update(GlobalKeys::waiting, shortcutNotation::readableQtKey(key));
    const QPointer<KGlobalAccelShortcut> self(this);
    const QVariant keys = QVariant::fromValue(QList<int>{key});
    const uint activeFlags = setPresent | (overrideSavedKeys ? noAutoloading : 0);
    dbus::callAsync(m_bus, globalAccel, QStringLiteral("doRegister"), {actionId()},
                    [self, run, keys, activeFlags](const dbus::CallResult& result) {
                        if (!self || !self->isCurrent(run))
                            return;
                        if (!result.ok()) {
                            self->failed(QStringLiteral("doRegister"), result, run);
                            return;
                        }
                        self->m_registered = true;
                        self->listenToComponent(run);
                        dbus::callAsync(self->m_bus, globalAccel, QStringLiteral("setShortcut"),
                                        {self->actionId(), keys, isDefault}, [](const dbus::CallResult&) {});
                        dbus::callAsync(self->m_bus, globalAccel, QStringLiteral("setShortcut"),
                                        {self->actionId(), keys, activeFlags},
                                        [self, run](const dbus::CallResult& result) {
                                            if (!self || !self->isCurrent(run))
                                                return;
                                            if (!result.ok())
                                                self->failed(QStringLiteral("setShortcut"), result, run);
                                            else
                                                self->keysAnswered(result.firstArgument(), run);
                                        });
                    });
}

void KGlobalAccelShortcut::listenToComponent(quint64 run)
{
    const QPointer<KGlobalAccelShortcut> self(this);
    dbus::callAsync(m_bus, globalAccel, QStringLiteral("getComponent"), {m_component},
                    [self, run](const dbus::CallResult& result) {
                        if (!self || !self->isCurrent(run) || !result.ok())
                            return;
                        const auto path =
                            dbus::typedValue<QDBusObjectPath>(result.firstArgument(), QLatin1StringView("o"));
                        if (!path || path->path() == self->m_componentPath)
                            return;
                        if (!self->m_componentPath.isEmpty())
                            self->m_bus.disconnect(service, self->m_componentPath, componentInterface,
                                                   QStringLiteral("globalShortcutPressed"), self,
                                                   SLOT(handlePressed(QDBusMessage)));
                        self->m_componentPath = path->path();
                        self->m_bus.connect(service, self->m_componentPath, componentInterface,
                                            QStringLiteral("globalShortcutPressed"), self,
                                            SLOT(handlePressed(QDBusMessage)));
                    });
}

void KGlobalAccelShortcut::keysAnswered(const QVariant& answer, quint64 run)
{
    const auto keys = dbus::typedValue<QList<int>>(answer, keyListSignature);
    if (!keys) {
        Logger::shared().error(QStringLiteral("kglobalaccel: setShortcut answered ") +
                               dbus::typeMismatch(keyListSignature, dbus::signatureOf(answer)));
        update(GlobalKeys::notBound, m_shortcut.keys, {},
               QStringLiteral("KDE's shortcut service answered wrongly"));
        return;
    }
    if (const int key = firstKey(*keys)) {
        update(GlobalKeys::received, shortcutNotation::readableQtKey(key));
        return;
    }
    findHolder(run);
}

// No keys for us: another action may hold ours, or the user removed them in System Settings.
void KGlobalAccelShortcut::findHolder(quint64 run)
{
    const int key = shortcutNotation::qtKeyCombination(m_wanted);
    const QPointer<KGlobalAccelShortcut> self(this);
    dbus::callAsync(m_bus, globalAccel, QStringLiteral("getGlobalShortcutsByKey"), {key},
                    [self, run, key](const dbus::CallResult& result) {
                        if (!self || !self->isCurrent(run))
                            return;
                        QString holder;
                        const auto infos = result.ok() ? dbus::typedValue<QList<ShortcutInfo>>(
                                                             result.firstArgument(), infoListSignature)
                                                       : std::nullopt;
                        for (const ShortcutInfo& info : infos.value_or(QList<ShortcutInfo>())) {
                            if (info.componentUnique != self->m_component) {
                                holder = QStringLiteral("“%1” (%2)")
                                             .arg(printableText(info.actionFriendly, longestName),
                                                  printableText(info.componentFriendly, longestName));
                                break;
                            }
                        }
                        self->update(GlobalKeys::notBound, shortcutNotation::readableQtKey(key), holder);
                    });
}

void KGlobalAccelShortcut::failed(const QString& method, const dbus::CallResult& result, quint64 run)
{
    if (!isCurrent(run))
        return;
    const QString keys = shortcutNotation::readableQtKey(shortcutNotation::qtKeyCombination(m_wanted));
    if (result.status == -ENOENT) {
        update(GlobalKeys::noDesktopSupport, keys, {},
               QStringLiteral("KDE's shortcut service is not running"));
        return;
    }
    const QString failure = result.status == -ETIMEDOUT
                                ? QStringLiteral("KDE's shortcut service did not answer")
                                : printableText(result.errorText(), longestName);
    Logger::shared().error(QStringLiteral("kglobalaccel: %1 failed: %2").arg(method, failure));
    update(GlobalKeys::notBound, keys, {}, failure);
}

// kglobalaccel 5.90 and later tell of keys as key sequences (yourShortcutsChanged, a(ai));
// earlier ones as keys (yourShortcutGotChanged, ai).
void KGlobalAccelShortcut::handleShortcutChanged(const QDBusMessage& message)
{
    const bool sequences = dbus::hasSignature(message, QLatin1StringView("asa(ai)"));
    if (!m_handler || !(sequences || dbus::hasSignature(message, QLatin1StringView("asai"))))
        return;
    const QVariantList arguments = message.arguments();
    const QStringList changed = arguments.value(0).toStringList();
    if (changed.value(0) != m_component || changed.value(1) != actionUnique)
        return;
    if (!sequences) {
        keysAnswered(arguments.value(1), m_run);
        return;
    }
    keysAnswered(QVariant::fromValue(firstKeysOf(arguments.value(1).value<QDBusArgument>())), m_run);
}

void KGlobalAccelShortcut::handlePressed(const QDBusMessage& message)
{
    if (!m_handler || !dbus::hasSignature(message, QLatin1StringView("ssx")))
        return;
    const QVariantList arguments = message.arguments();
    if (arguments.value(0).toString() != m_component || arguments.value(1).toString() != actionUnique)
        return;
    const KeyEventHandler handler = m_handler;
    handler(m_wanted);
}

} // namespace stayvane
