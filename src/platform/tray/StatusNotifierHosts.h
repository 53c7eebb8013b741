// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <memory>

class QDBusServiceWatcher;

namespace stayvane {

// Whether a StatusNotifierItem host is registered: org.kde.StatusNotifierWatcher's
// IsStatusNotifierHostRegistered, read again when the watcher's owner changes on the bus
// (NameOwnerChanged) and when it announces a host coming or going.
class StatusNotifierHosts : public QObject
{
    Q_OBJECT
public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

    explicit StatusNotifierHosts(QDBusConnection sessionBus);
    ~StatusNotifierHosts() override;

    // `changed` gets the first answer, then every later one (repeats included).
    void start(std::function<void(bool registered)> changed);
    void stop();

private Q_SLOTS:
    void read();

private:
    void connectSignals(bool connect);
    void report(bool registered);

    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_owner;
    std::function<void(bool)> m_changed;
    // Answers to reads made before the last owner change, or before stopping, are dropped.
    quint64 m_run = 0;
};

} // namespace stayvane
