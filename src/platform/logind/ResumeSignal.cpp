// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/logind/ResumeSignal.h"

namespace stayvane {

ResumeSignal::ResumeSignal(const QDBusConnection& systemBus, std::function<void()> resumed, QObject* parent)
    : QObject(parent), m_resumed(std::move(resumed))
{
    QDBusConnection(systemBus).connect(QStringLiteral("org.freedesktop.login1"),
                                       QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
}

void ResumeSignal::prepareForSleep(bool start)
{
    if (!start && m_resumed)
        m_resumed();
}

} // namespace stayvane
