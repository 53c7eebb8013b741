// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QDBusMessage;

namespace stayvane {

namespace dbus {
struct CallResult;
}
class PortalRequest;
struct PortalAnswer;

// One global shortcut through the desktop portal (org.freedesktop.portal.GlobalShortcuts):
// a session (CreateSession), the shortcut bound with its preferred trigger (BindShortcuts,
// where the desktop may ask the user), and each press reported by the Activated signal.
// Every call is asynchronous and the portal answers through Request.Response signals; a
// portal that is missing or did not answer is asked again when it appears on the bus.
// Replies are read only when they have the types the portal interface gives them.
class PortalGlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        stopped,
        waiting,  // a request is on its way and the portal has not answered yet
        notBound, // the portal answered without binding our shortcut
        bound,
        absent, // there is no portal with global shortcuts, or it did not answer in time
    };

    // stateChanged runs after every change of state().
    PortalGlobalShortcuts(QDBusConnection sessionBus, QString applicationId,
                          std::function<void()> stateChanged);
    ~PortalGlobalShortcuts() override;

    // The shortcut's trigger in the portal's notation ("LOGO+SHIFT+c"); empty when the key
    // has no name here.
    static QString triggerFor(const KeyEvent& shortcut);
    static inline const QString shortcutId = QStringLiteral("toggle-keep-awake");

    // Opens a session and binds `shortcut`; each activation calls handler with it.
    void start(const KeyEvent& shortcut, KeyEventHandler handler);
    void stop();
    bool isStarted() const { return static_cast<bool>(m_handler); }
    State state() const { return m_state; }
    // The keys the desktop bound, as it describes them; empty when it did not say.
    QString boundTrigger() const { return m_state == State::bound ? m_trigger : QString(); }
    // Why the portal did not bind the shortcut, for people to read; empty while it is not
    // so.
    QString refusal() const
    {
        if (m_state != State::notBound)
            return {};
        return m_refusal.isEmpty() ? QStringLiteral("the desktop did not say why") : m_refusal;
    }
    // Why the portal is absent, for people to read; empty otherwise.
    QString absenceReason() const { return m_state == State::absent ? m_absenceReason : QString(); }
    // Binds again, which shows the desktop's shortcut dialog where it has one; without a
    // session, opens one again.
    void requestBind();

private Q_SLOTS:
    void handleActivated(const QDBusMessage& message);
    void handleShortcutsChanged(const QDBusMessage& message);

private:
    enum class RequestKind
    {
        createSession,
        bindShortcuts
    };
    static QString methodName(RequestKind kind);
    void openSession();
    void sendRequest(RequestKind kind, const QString& method, QVariantList arguments, QVariantMap options);
    // run: the start() the request belongs to.
    void requestAnswered(RequestKind kind, quint64 run, const PortalAnswer& answer);
    void requestFailed(RequestKind kind, const dbus::CallResult& result);
    void sessionCreated(const QVariantMap& results);
    void bindShortcuts();
    void updateBound(const QVariant& shortcuts, const QString& source);
    void closeSession(const QString& session);
    void setState(State state);
    void portalOwnerChanged(const QString& newOwner);

    QDBusConnection m_bus;
    QString m_applicationId;
    std::function<void()> m_stateChanged;
    QDBusServiceWatcher m_portalWatch;
    KeyEvent m_shortcut;
    KeyEventHandler m_handler;
    QString m_sessionHandle;
    State m_state = State::stopped;
    QString m_absenceReason;
    QString m_trigger;
    QString m_refusal;
    bool m_registered = false;
    std::map<quint64, std::unique_ptr<PortalRequest>> m_requests;
    quint64 m_lastRequest = 0;
    quint32 m_lastToken = 0;
    quint64 m_run = 0;
};

} // namespace stayvane
