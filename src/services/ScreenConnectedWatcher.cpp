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
    if (m_isEnabled)
        m_platform.stop();
}

void ScreenConnectedWatcher::setEnabled(bool on)
{
    if (on == m_isEnabled)
        return;
    publish(m_isEnabled, on);
    if (on) {
        m_platform.start([this](const std::vector<ConnectedScreen>& screens) {
            m_screens = screens;
            apply();
        });
    } else {
        m_platform.stop();
        m_screens.clear();
        apply();
    }
}

QString ScreenConnectedWatcher::holdingLabel() const
{
    if (m_external.isEmpty())
        return {};
    return nameList(m_external) +
           (m_external.size() == 1 ? QStringLiteral(" is connected") : QStringLiteral(" are connected"));
}

void ScreenConnectedWatcher::setOwnDisplayName(const QString& name)
{
    if (name == m_ownDisplayName)
        return;
    m_ownDisplayName = name;
    apply();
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
    if (external == m_external)
        return;
    publish(m_external, external);
    Q_EMIT holdingChanged();
}

} // namespace stayvane
