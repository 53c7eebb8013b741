// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/ScreenConnectedWatcher.h"

#include "platform/display/KWinVirtualOutput.h"
#include "platform/display/RandrDisplay.h"
#include "platform/text/NameList.h"
#include "services/VirtualDisplayService.h"

namespace stayvane {

ScreenConnectedWatcher::ScreenConnectedWatcher(ScreensPlatform& screens, QObject* parent)
    : KeepAwakeTrigger(parent), m_platform(screens)
{}

ScreenConnectedWatcher::~ScreenConnectedWatcher()
{
    if (isWatching())
        m_platform.stop();
}

template <typename Change> void ScreenConnectedWatcher::changing(Change change)
{
    if (m_inChange) {
        change();
        return;
    }
    const bool held = isHolding();
    const QString label = holdingLabel();
    const std::optional<bool> connected = externalScreenConnected();
    m_inChange = true;
    change();
    m_inChange = false;
    if (externalScreenConnected() != connected)
        Q_EMIT externalScreensChanged();
    if (isHolding() != held || holdingLabel() != label)
        Q_EMIT holdingChanged();
}

void ScreenConnectedWatcher::setEnabled(bool on)
{
    if (on == m_isEnabled)
        return;
    changing([&] {
        const bool wasWatching = isWatching();
        publish(m_isEnabled, on);
        watchOrStop(wasWatching);
    });
}

void ScreenConnectedWatcher::setWatchedForGuard(bool on)
{
    if (on == m_watchedForGuard)
        return;
    changing([&] {
        const bool wasWatching = isWatching();
        m_watchedForGuard = on;
        watchOrStop(wasWatching);
    });
}

// The platform reports the screens at once on start, and after every change.
void ScreenConnectedWatcher::watchOrStop(bool wasWatching)
{
    if (isWatching() == wasWatching)
        return;
    if (isWatching()) {
        m_platform.start([this](const std::vector<ConnectedScreen>& screens) {
            changing([&] {
                m_screens = screens;
                m_reported = true;
                apply();
            });
        });
        return;
    }
    m_platform.stop();
    m_screens.clear();
    m_reported = false;
    apply();
}

std::optional<bool> ScreenConnectedWatcher::externalScreenConnected() const
{
    if (!m_reported)
        return std::nullopt;
    return !m_external.isEmpty();
}

QString ScreenConnectedWatcher::holdingLabel() const
{
    if (!isHolding())
        return {};
    return nameList(m_external) +
           (m_external.size() == 1 ? QStringLiteral(" is connected") : QStringLiteral(" are connected"));
}

void ScreenConnectedWatcher::setOwnDisplayName(const QString& name)
{
    if (name == m_ownDisplayName)
        return;
    changing([&] {
        m_ownDisplayName = name;
        apply();
    });
}

bool ScreenConnectedWatcher::isBuiltIn(const ConnectedScreen& screen)
{
    for (const QString& name : {screen.connector, screen.monitorName}) {
        for (const char* panel : {"eDP", "LVDS", "DSI"}) {
            if (name.startsWith(QLatin1String(panel), Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

bool ScreenConnectedWatcher::isOwn(const ConnectedScreen& screen) const
{
    if (screen.vendorID == VirtualDisplayService::vendorIdentifier &&
        screen.productID == VirtualDisplayService::productIdentifier)
        return true;
    if (screen.monitorName == RandrDisplay::monitorName ||
        screen.connector == KWinVirtualOutput::connectorName)
        return true;
    return !m_ownDisplayName.isEmpty() &&
           (screen.connector == m_ownDisplayName || screen.monitorName == m_ownDisplayName);
}

void ScreenConnectedWatcher::apply()
{
    QStringList external;
    for (const ConnectedScreen& screen : m_screens) {
        if (isBuiltIn(screen) || isOwn(screen))
            continue;
        const QString name = !screen.edidName.isEmpty()      ? screen.edidName
                             : !screen.monitorName.isEmpty() ? screen.monitorName
                                                             : screen.connector;
        if (!name.isEmpty() && !external.contains(name))
            external << name;
    }
    if (external != m_external)
        publish(m_external, external);
}

} // namespace stayvane
