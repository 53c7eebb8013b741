// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/PowerSourceService.h"

#include "platform/log/Logger.h"

#include <QPointer>
#include <cmath>

namespace stayvane {
namespace {

// Mirrors the platform's power source state and announces it when it differs from the last one.
// The platform's callback carries no data: each call makes update() read the whole state again,
// compare it and publish it.
QString describe(const PowerSourceState& state)
{
    QString text = state.onBattery ? QStringLiteral("battery") : QStringLiteral("mains power");
    if (state.batteryPercentage)
        text += QStringLiteral(" (battery at %1 %)").arg(std::lround(*state.batteryPercentage));
    else
        text += QStringLiteral(" (no battery)");
    return text;
}

} // namespace

PowerSourceService::PowerSourceService(PowerSourcePlatform& source, QObject* parent)
    : ObservableObject(parent), m_source(source)
{}

PowerSourceService::~PowerSourceService()
{
    stop();
}

void PowerSourceService::start()
{
    const QPointer<PowerSourceService> self(this);
    m_source.start([self] {
        if (self)
            self->update();
    });
    update();
}

void PowerSourceService::stop()
{
    m_source.stop();
}

void PowerSourceService::update()
{
    const PowerSourceState next = m_source.state();
    if (next == m_state)
        return;
    // The charge changes every minute or so; the log notes when the power's source changes.
    if (m_state.isKnown && (next.onBattery != m_state.onBattery || next.hasBattery() != m_state.hasBattery()))
        Logger::shared().info(QStringLiteral("Power source: ") + describe(next));
    // The log above compares old and new, so it has to come before this store;
    // powerSourcePublished follows it, so its receivers read the new state.
    publish(m_state, next);
    Q_EMIT powerSourcePublished();
}

} // namespace stayvane
