// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/powersource/PowerSourcePlatform.h"
#include "services/ObservableObject.h"

namespace stayvane {

// Publishes whether the machine runs on mains or on battery, and the battery's charge.
// Takes no action itself.
class PowerSourceService : public ObservableObject
{
    Q_OBJECT
public:
    explicit PowerSourceService(PowerSourcePlatform& source, QObject* parent = nullptr);
    ~PowerSourceService() override;

    void start();
    void stop();

    // Unknown, on mains and without a battery until the source has answered.
    const PowerSourceState& powerSource() const { return m_state; }

Q_SIGNALS:
    // After every change of powerSource().
    void powerSourcePublished();

private:
    void update();

    PowerSourcePlatform& m_source;
    PowerSourceState m_state;
};

} // namespace stayvane
