// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/audio/AudioPlatform.h"

#include <QStringList>
#include <cerrno>
#include <functional>
#include <map>

namespace stayvane::test {

// An audio layer held in memory: a device list, a default output and the aggregate devices
// created. Statuses are set by the test; every call is recorded.
class FakeAudio : public AudioPlatform
{
public:
    // An empty uid models a device that has none. A nonzero nameStatus makes only this device's
    // name query fail.
    struct Device
    {
        uint32_t id;
        QByteArray name; // the raw name bytes handed out
        std::optional<QString> uid;
        int nameStatus = 0;
    };

    // The name gets a trailing NUL, so readers receive the terminator as part of the bytes. Ids
    // are not checked for duplicates; find() returns the first match.
    void addDevice(uint32_t id, const QString& name, std::optional<QString> uid)
    {
        QByteArray bytes = name.toUtf8();
        bytes.append('\0');
        devices.push_back({id, bytes, std::move(uid)});
    }

    // The list is cleared before the status is looked at, so a failing call hands back an empty
    // list and not stale ids.
    int deviceList(std::vector<uint32_t>& list) override
    {
        calls << QStringLiteral("list");
        list.clear();
        if (listStatus != 0)
            return listStatus;
        for (const Device& device : devices)
            list.push_back(device.id);
        return 0;
    }
    int deviceName(uint32_t device, QByteArray& name) override
    {
        calls << QStringLiteral("name %1").arg(device);
        const Device* found = find(device);
        if (!found)
            return -ENOENT;
        if (found->nameStatus != 0)
            return found->nameStatus;
        name = found->name;
        return 0;
    }
    // A known device without a uid gives 0 and an empty optional; only an unknown id gives
    // -ENOENT.
    int deviceUID(uint32_t device, std::optional<QString>& uid) override
    {
        calls << QStringLiteral("uid %1").arg(device);
        const Device* found = find(device);
        if (!found)
            return -ENOENT;
        uid = found->uid;
        return 0;
    }
    // Reports defaultDevice as it is, so until a test or setDefaultOutputDevice sets it, the call
    // succeeds with id 0.
    int defaultOutputDevice(uint32_t& device) override
    {
        calls << QStringLiteral("get default");
        if (defaultStatus != 0)
            return defaultStatus;
        device = defaultDevice;
        return 0;
    }
    int setDefaultOutputDevice(uint32_t device) override
    {
        calls << QStringLiteral("set default %1").arg(device);
        if (setDefaultStatus != 0)
            return setDefaultStatus;
        // Aggregates are kept apart from devices, so both have to be searched. On any failure the
        // earlier default stays.
        if (!find(device) && !aggregates.count(device))
            return -ENOENT;
        defaultDevice = device;
        return 0;
    }
    int createAggregateDevice(const AggregateDeviceDescription& description, uint32_t& device) override
    {
        calls << QStringLiteral("create");
        lastDescription = description;
        // Runs after the call is recorded but before createStatus is read, so the hook can change
        // the outcome of this very call or alter other state in the middle of a creation.
        if (onCreate)
            onCreate();
        if (createStatus != 0)
            return createStatus;
        // A failed creation uses up no id: the first success gets 900, the next 901. The new
        // aggregate does not join devices, so deviceList leaves it out and deviceName answers
        // -ENOENT for it.
        device = nextAggregateID++;
        aggregates[device] = description;
        return 0;
    }
    int destroyAggregateDevice(uint32_t device) override
    {
        calls << QStringLiteral("destroy %1").arg(device);
        if (destroyStatus != 0)
            return destroyStatus;
        // erase returns the number removed, so an unknown id or a second destroy gives -ENOENT.
        // defaultDevice is left alone, even when it names the destroyed aggregate.
        return aggregates.erase(device) ? 0 : -ENOENT;
    }
    // Removes every aggregate with this uid and returns 0 even when there was none; only the
    // removed flag tells the two apart.
    int destroyLeftoverAggregateDevice(const QString& uid, bool& removed) override
    {
        calls << QStringLiteral("destroy leftover ") + uid;
        removed = false;
        for (auto it = aggregates.begin(); it != aggregates.end();) {
            if (it->second.uid == uid) {
                // Erasing invalidates the iterator, so the loop goes on from the one erase
                // returns.
                it = aggregates.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        return 0;
    }

    int createCaptureSink(const QString& uid, const QString& description, uint32_t& device) override
    {
        calls << QStringLiteral("create capture ") + uid;
        if (createCaptureStatus != 0)
            return createCaptureStatus;
        // The id is computed from the uid and not taken from nextAggregateID. The sink then
        // becomes an ordinary entry in devices, visible to the list, name and uid queries.
        device = audioDeviceIdentifier(uid.toStdString());
        addDevice(device, description, uid);
        return 0;
    }
    int destroyCaptureSink(const QString& uid) override
    {
        calls << QStringLiteral("destroy capture ") + uid;
        const auto before = devices.size();
        // A device with an empty uid matches no string, so it is kept. The size before and after
        // shows whether anything went.
        std::erase_if(devices, [&uid](const Device& device) { return device.uid == uid; });
        return devices.size() < before ? 0 : -ENOENT;
    }

    void setServerEventHandler(std::function<void(AudioServerEvent)> handler) override
    {
        eventHandler = std::move(handler);
    }
    void send(AudioServerEvent event)
    {
        if (eventHandler)
            eventHandler(event);
    }

    std::function<void(AudioServerEvent)> eventHandler;
    std::vector<Device> devices;
    uint32_t defaultDevice = 0;
    int listStatus = 0;
    int defaultStatus = 0;
    int setDefaultStatus = 0;
    int createStatus = 0;
    int destroyStatus = 0;
    int createCaptureStatus = 0;
    uint32_t nextAggregateID = 900;
    std::map<uint32_t, AggregateDeviceDescription> aggregates;
    AggregateDeviceDescription lastDescription;
    std::function<void()> onCreate;
    QStringList calls;

private:
    const Device* find(uint32_t id) const
    {
        for (const Device& device : devices)
            if (device.id == id)
                return &device;
        return nullptr;
    }
};

} // namespace stayvane::test
