// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/DesktopShortcutBinding.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>
#include <functional>

class QDBusMessage;

namespace stayvane {

namespace dbus {
struct CallResult;
}

// The hotkey as a global shortcut of KDE's shortcut service (kglobalaccel), registered as
// KDE's own programs do: the action made known (doRegister), its default keys set, its
// active keys asked for (setShortcut with SetPresent, which keeps keys the user chose in
// System Settings), and presses read from the globalShortcutPressed signal of our
// component. The keys kglobalaccel answers are what is bound: none while another action
// holds them, which is then named. Keys changed in System Settings arrive through
// yourShortcutsChanged. Every call is asynchronous; kglobalaccel starting again (with
// KWin) is asked again.
class KGlobalAccelShortcut : public QObject, public DesktopShortcutBinding
{
    Q_OBJECT
public:
    static inline const QString actionUnique = QStringLiteral("toggle-keep-awake");
    static inline const QString actionFriendly = QStringLiteral("Keep awake on/off");

    // componentUnique names our component (the application id); componentFriendly is what
    // System Settings lists it as.
    KGlobalAccelShortcut(QDBusConnection sessionBus, QString componentUnique, QString componentFriendly,
                         std::function<void()> changed);
    // Marks the shortcut inactive, as a KDE program does when it ends: System Settings keeps
    // listing it with the user's keys, and the keys do nothing until the next start.
    ~KGlobalAccelShortcut() override;

    void start(const KeyEvent& shortcut, KeyEventHandler handler) override;
    void stop() override;
    // Asks for the default keys again, over keys the user removed in System Settings.
    void request() override;
    GlobalKeys state() const override { return m_state; }
    DesktopShortcut shortcut() const override { return m_shortcut; }

private Q_SLOTS:
    void handlePressed(const QDBusMessage& message);
    void handleShortcutChanged(const QDBusMessage& message);

private:
    QStringList actionId() const;
    void registerAction(bool overrideSavedKeys);
    void keysAnswered(const QVariant& keys, quint64 run);
    void findHolder(quint64 run);
    void listenToComponent(quint64 run);
    void failed(const QString& method, const dbus::CallResult& result, quint64 run);
    void update(GlobalKeys state, const QString& keys, const QString& takenBy = {},
                const QString& failure = {});
    void disconnectSignals();
    bool isCurrent(quint64 run) const { return run == m_run && m_handler; }

    QDBusConnection m_bus;
    QString m_component;
    QString m_componentFriendly;
    std::function<void()> m_changed;
    QDBusServiceWatcher m_serviceWatch;
    KeyEvent m_wanted;
    KeyEventHandler m_handler;
    QString m_componentPath;
    quint64 m_run = 0;
    bool m_registered = false;
    GlobalKeys m_state = GlobalKeys::waiting;
    DesktopShortcut m_shortcut;
};

} // namespace stayvane
