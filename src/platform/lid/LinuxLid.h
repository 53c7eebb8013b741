// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/lid/LidPlatform.h"
#include "platform/logind/LidSwitchLock.h"

#include <QDBusConnection>
#include <QString>
#include <map>
#include <memory>
#include <set>

namespace stayvane {

// The lid as UPower reports it where UPower still tracks one (LidIsPresent), otherwise as
// logind reports it on a machine with a lid switch. Every read is asynchronous: a source
// is handed out at once and announces the lid with a stateChanged message once it has
// read it. Changes arrive as PropertiesChanged signals of the chosen service; nothing is
// polled. A service that (re)starts is read again. Values of another type than the
// services' interfaces give them are refused with one error line.
class LinuxLid : public LidPlatform
{
public:
    // sysfsRoot is where the kernel's input devices are listed (tests use a fixture tree).
    explicit LinuxLid(QDBusConnection systemBus, QString sysfsRoot = QStringLiteral("/sys"));
    ~LinuxLid() override;

    uint32_t findLidSource() override;
    void releaseLidSource(uint32_t source) override;
    std::optional<bool> readLidClosed(uint32_t source) override;
    int subscribe(uint32_t source, LidMessageHandler handler, uint32_t& subscription) override;
    void unsubscribe(uint32_t subscription) override;
    int holdLidSwitch() override;
    void releaseLidSwitch() override;

    enum class Backend
    {
        upower,
        logind
    };
    class Reader;

private:
    bool hasLidSwitch() const;
    uint32_t nextId();
    void deliver(LidMessage message);

    QDBusConnection m_systemBus;
    QString m_sysfsRoot;
    std::unique_ptr<Reader> m_reader;
    std::set<uint32_t> m_sources;
    std::map<uint32_t, LidMessageHandler> m_subscriptions;
    LidSwitchLock::Hold m_lidSwitch;
    uint32_t m_lastId = 0;
};

} // namespace stayvane
