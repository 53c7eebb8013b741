// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/display/DisplayPlatform.h"

#include <QStringList>

namespace stayvane::test {

// Records every display call; the test decides what fails and when a display ends.
class FakeDisplay : public DisplayPlatform
{
public:
    class Display : public VirtualDisplay
    {
    public:
        Display(FakeDisplay& owner, VirtualDisplayDescriptor descriptor, uint32_t id)
            : owner(owner), descriptor(std::move(descriptor)), id(id)
        {
            ++owner.liveDisplays;
        }
        ~Display() override
        {
            owner.calls << QStringLiteral("remove %1").arg(id);
            --owner.liveDisplays;
            if (owner.current == this)
                owner.current = nullptr;
        }
        bool applySettings(const VirtualDisplaySettings& settings) override
        {
            owner.lastSettings = settings;
            owner.calls << QStringLiteral("apply %1").arg(id);
            return !owner.applyFails;
        }
        bool isPending() const override { return pending; }
        uint32_t displayID() const override { return id; }
        QString systemName() const override { return owner.systemName; }

        FakeDisplay& owner;
        const VirtualDisplayDescriptor descriptor;
        const uint32_t id;
        bool pending = false;
    };

    QString backendName() const override { return backend; }
    bool isAvailable() const override { return available; }
    QString unavailableReason() const override { return available ? QString() : reason; }
    void setAvailabilityHandler(std::function<void()> handler) override
    {
        availabilityHandler = std::move(handler);
    }
    // As a backend that learns of its desktop's answer later does.
    void setAvailable(bool value, const QString& why = QString())
    {
        available = value;
        reason = why;
        if (availabilityHandler)
            availabilityHandler();
    }
    std::unique_ptr<VirtualDisplay> createDisplay(const VirtualDisplayDescriptor& descriptor) override
    {
        lastDescriptor = descriptor;
        calls << QStringLiteral("create %1x%2").arg(descriptor.maxPixelsWide).arg(descriptor.maxPixelsHigh);
        if (createFails)
            return nullptr;
        auto display = std::make_unique<Display>(*this, descriptor, ++lastId);
        display->pending = makesPendingDisplays;
        current = display.get();
        return display;
    }

    // The system ends the newest display that still exists.
    void terminateCurrent()
    {
        if (current && current->descriptor.terminationHandler)
            current->descriptor.terminationHandler();
    }

    // The system shows the newest pending display.
    void showCurrent()
    {
        // Pending ends before the handler runs, so a handler that asks isPending() gets false.
        // Call this only while current is set and its descriptor has a ready handler.
        current->pending = false;
        current->descriptor.readyHandler();
    }

    bool available = true;
    QString reason = QStringLiteral("no virtual display backend works in this session");
    std::function<void()> availabilityHandler;
    QString backend = QStringLiteral("RandR");
    bool makesPendingDisplays = false;
    bool createFails = false;
    bool applyFails = false;
    // What the desktop calls the displays; empty where it names them by identifier.
    QString systemName;
    uint32_t lastId = 1000;
    int liveDisplays = 0;
    Display* current = nullptr;
    VirtualDisplayDescriptor lastDescriptor;
    VirtualDisplaySettings lastSettings;
    QStringList calls;
};

} // namespace stayvane::test
