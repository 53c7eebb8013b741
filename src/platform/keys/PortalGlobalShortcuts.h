// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QString>

class QDBusMessage;

namespace stayvane {

// One global shortcut through the desktop portal (org.freedesktop.portal.GlobalShortcuts):
// a session (CreateSession), the shortcut bound with its preferred trigger (BindShortcuts,
// where the desktop may ask the user), and each press reported by the Activated signal.
// Every call is bounded; the portal answers through Request.Response signals.
class PortalGlobalShortcuts : public QObject
{
    Q_OBJECT
public:
    PortalGlobalShortcuts(QDBusConnection sessionBus, QString applicationId);
    ~PortalGlobalShortcuts() override;

    // The shortcut's trigger in the portal's notation ("LOGO+SHIFT+c"); empty when the key
    // has no name here.
    static QString triggerFor(const KeyEvent& shortcut);
    static inline const QString shortcutId = QStringLiteral("toggle-keep-awake");
    // Whether the session has a desktop portal with global shortcuts: 0, or a negative
    // status (-ENOENT: no portal or no such interface, -ETIMEDOUT: no answer).
    static int probe(const QDBusConnection& sessionBus);

    // Opens a session and binds `shortcut`; each activation calls handler with it. Returns
    // 0 once the request is on its way, or a negative status (-ENOENT: no such portal).
    int start(const KeyEvent& shortcut, KeyEventHandler handler);
    void stop();
    bool isStarted() const { return static_cast<bool>(m_handler); }
    // The desktop has bound the shortcut for this session.
    bool isBound() const { return m_bound; }
    // Binds again, which shows the desktop's shortcut dialog where it has one.
    void requestBind();

private Q_SLOTS:
    void handleResponse(const QDBusMessage& message);
    void handleActivated(const QDBusMessage& message);
    void handleShortcutsChanged(const QDBusMessage& message);

private:
    enum class RequestKind
    {
        createSession,
        bindShortcuts
    };
    int sendRequest(RequestKind kind, const QString& method, QVariantList arguments, QVariantMap options);
    void watchRequest(const QString& path, RequestKind kind);
    void unwatchRequest(const QString& path);
    void bindShortcuts();
    void updateBound(const QVariant& shortcuts);
    void registerApplication();

    QDBusConnection m_bus;
    QString m_applicationId;
    KeyEvent m_shortcut;
    KeyEventHandler m_handler;
    QString m_sessionHandle;
    bool m_bound = false;
    bool m_registered = false;
    QMap<QString, RequestKind> m_requests;
    quint32 m_lastToken = 0;
};

} // namespace stayvane
