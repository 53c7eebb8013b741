// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ObservableObject.h"

#include <cstdint>

namespace stayvane {

class LidPlatform;
enum class LidMessage;

// Publishes whether the laptop lid is closed: read once at start, then re-read on the
// next event-loop turn after every lid message of the lid source. Takes no action itself.
class LidMonitor : public ObservableObject
{
    Q_OBJECT
public:
    explicit LidMonitor(LidPlatform& lid, QObject* parent = nullptr);
    // Stops monitoring first.
    ~LidMonitor() override;

    void start();
    void stop();

    // false (open) until read.
    bool isLidClosed() const { return m_isLidClosed; }

    // While on, the lid switch is held so that closing the lid reaches the program instead
    // of suspending the machine (automatic mode).
    void setHandlesLidSwitch(bool value);
    bool handlesLidSwitch() const { return m_handlesLidSwitch; }

    // The lid source and the subscription to its messages; 0 while there is none.
    uint32_t lidSource() const { return m_lidSource; }
    uint32_t subscription() const { return m_subscription; }
    // False once the lid source said it found no lid and no service that reports one; true
    // again when a lid value arrives (a service that started later).
    bool hasLidSource() const { return m_hasLidSource; }

Q_SIGNALS:
    // After every assignment of isLidClosed, also of an unchanged value.
    void lidStatePublished(bool isClosed);

private:
    void handleLidMessage(LidMessage message);
    void updateLidState();

    LidPlatform& m_lid;
    bool m_isLidClosed = false;
    uint32_t m_lidSource = 0;
    uint32_t m_subscription = 0;
    bool m_handlesLidSwitch = false;
    bool m_hasLidSource = true;
};

} // namespace stayvane
