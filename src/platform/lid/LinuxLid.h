// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/lid/LidPlatform.h"
#include "platform/logind/LogindInhibitor.h"

#include <QDBusConnection>
#include <QString>
#include <map>
#include <memory>

class QObject;

namespace stayvane {

// The lid as UPower reports it where UPower still tracks one (LidIsPresent), otherwise as
// logind reports it on a machine with a lid switch. Changes arrive as PropertiesChanged
// signals of the chosen service; nothing is polled.
class LinuxLid : public LidPlatform
{
public:
    // sysfsRoot is where the kernel's input devices are listed (tests use a fixture tree).
    explicit LinuxLid(QDBusConnection systemBus, QString sysfsRoot = QStringLiteral("/sys"));
    ~LinuxLid() override;

    uint32_t findLidSource() override;
    void releaseLidSource(uint32_t source) override;
    std::optional<bool> readLidClosed(uint32_t source) override;
    uint32_t createNotificationPort() override;
    void destroyNotificationPort(uint32_t port) override;
    int addInterestNotification(uint32_t port, uint32_t source, LidMessageHandler handler,
                                uint32_t& notifier) override;
    void removeInterestNotification(uint32_t notifier) override;
    int holdLidSwitch() override;
    void releaseLidSwitch() override;

    enum class Backend
    {
        upower,
        logind
    };
    class Registration;

private:
    bool hasLidSwitch() const;
    uint32_t nextId();

    QDBusConnection m_systemBus;
    QString m_sysfsRoot;
    std::map<uint32_t, Backend> m_sources;
    std::map<uint32_t, std::unique_ptr<QObject>> m_ports;
    std::map<uint32_t, Registration*> m_notifiers; // owned by their port
    LogindInhibitor m_lidSwitch;
    uint32_t m_lastId = 0;
};

} // namespace stayvane
