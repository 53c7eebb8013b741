// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/KWinScreencastDisplay.h"

#include "platform/display/KWinVirtualOutput.h"
#include "platform/session/CurrentDesktop.h"
#include "platform/session/SessionType.h"

namespace stayvane {

KWinScreencastDisplay::KWinScreencastDisplay(QDBusConnection systemBus, const QString& socketName)
    : m_systemBus(std::move(systemBus)), m_screencast(socketName)
{}

bool KWinScreencastDisplay::isUsableHere()
{
    return currentSessionType() == SessionType::wayland &&
           currentDesktopNames().contains(QStringLiteral("KDE")) &&
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool KWinScreencastDisplay::isAvailable() const
{
    const KWinScreencast::State state = m_screencast.state();
    return state == KWinScreencast::State::offered || state == KWinScreencast::State::listing;
}

QString KWinScreencastDisplay::unavailableReason() const
{
    return m_screencast.problem();
}

void KWinScreencastDisplay::setAvailabilityHandler(std::function<void()> handler)
{
    QObject::disconnect(m_availabilityConnection);
    if (handler)
        m_availabilityConnection =
            QObject::connect(&m_screencast, &KWinScreencast::stateChanged, &m_screencast, std::move(handler));
}

std::unique_ptr<VirtualDisplay>
KWinScreencastDisplay::createDisplay(const VirtualDisplayDescriptor& descriptor)
{
    if (!isAvailable())
        return nullptr;
    return std::make_unique<KWinVirtualOutput>(m_screencast, m_systemBus, descriptor);
}

} // namespace stayvane
