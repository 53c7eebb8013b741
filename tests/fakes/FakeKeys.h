// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/keys/KeysPlatform.h"

#include <map>

namespace stayvane::test {

// Key monitors that the test feeds with pressGlobal() / pressLocal().
class FakeKeys : public KeysPlatform
{
public:
    MonitorToken addGlobalMonitor(const KeyEvent& wantedEvent, KeyEventHandler handler) override
    {
        wanted = wantedEvent;
        if (globalFails)
            return 0;
        globalMonitors[++lastToken] = std::move(handler);
        return lastToken;
    }
    MonitorToken addLocalMonitor(KeyEventHandler handler) override
    {
        if (localFails)
            return 0;
        localMonitors[++lastToken] = std::move(handler);
        return lastToken;
    }
    void removeMonitor(MonitorToken token) override
    {
        removed.push_back(token);
        globalMonitors.erase(token);
        localMonitors.erase(token);
    }
    GlobalKeys globalKeys() override { return globalKeysState; }
    QString globalKeysUnavailableReason() override { return unavailableReason; }
    void requestGlobalKeyAccess() override { ++accessRequests; }
    DesktopShortcut desktopShortcut() override { return shortcut; }

    // As the desktop answering: the new state, announced.
    void setGlobalKeys(GlobalKeys state)
    {
        globalKeysState = state;
        announceGlobalKeysChanged();
    }
    void setGlobalKeys(GlobalKeys state, const DesktopShortcut& desktopShortcut)
    {
        shortcut = desktopShortcut;
        setGlobalKeys(state);
    }
    void pressGlobal(uint16_t keyCode, ModifierFlags flags) { deliver(globalMonitors, {keyCode, flags}); }
    void pressLocal(uint16_t keyCode, ModifierFlags flags) { deliver(localMonitors, {keyCode, flags}); }

    bool globalFails = false;
    bool localFails = false;
    GlobalKeys globalKeysState = GlobalKeys::received;
    QString unavailableReason;
    DesktopShortcut shortcut{ShortcutHolder::xServer,
                             QStringLiteral("Super+Shift+C"),
                             {},
                             {},
                             {},
                             QStringLiteral("the desktop's keyboard settings")};
    int accessRequests = 0;
    KeyEvent wanted;
    MonitorToken lastToken = 0;
    std::map<MonitorToken, KeyEventHandler> globalMonitors;
    std::map<MonitorToken, KeyEventHandler> localMonitors;
    std::vector<MonitorToken> removed;

private:
    static void deliver(const std::map<MonitorToken, KeyEventHandler>& monitors, const KeyEvent& event)
    {
        // A handler may add or remove monitors while it runs, which would disturb a loop over the
        // live map. With the copy, a monitor removed during delivery still gets this event and one
        // added gets only later ones.
        const auto copy = monitors;
        for (const auto& [token, handler] : copy)
            handler(event);
    }
};

} // namespace stayvane::test
