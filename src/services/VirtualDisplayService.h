// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/DisplayConfig.h"
#include "services/ObservableObject.h"
#include "services/VirtualDisplayError.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace stayvane {

class DisplayPlatform;
class VirtualDisplay;

// Creates and removes the one virtual display that keeps the desktop running on a
// display of its own, for example with the lid closed.
class VirtualDisplayService : public ObservableObject
{
    Q_OBJECT
public:
    // The identity our displays carry where the system takes one (an EVDI connector's EDID).
    static constexpr uint16_t vendorIdentifier = 0xBEEF;
    static constexpr uint16_t productIdentifier = 0xCAFE;

    static inline const QString displayName = QStringLiteral("Stayvane Virtual Display");

    explicit VirtualDisplayService(DisplayPlatform& platform, QObject* parent = nullptr);
    ~VirtualDisplayService() override;

    // Replaces any existing display. `hiDPI` alone decides the density; config.hiDPI is
    // not consulted.
    std::optional<VirtualDisplayError> createDisplay(const DisplayConfig& config, bool hiDPI);
    void destroyDisplay();

    // Whether a virtual display can be made in this session at all, and why not (empty
    // when it can).
    bool isApiAvailable() const;
    QString unavailableReason() const;
    // The name of the backend that makes the displays in this session.
    QString backendName() const;

    // Whether a display was asked for and the system is still making it: it is neither
    // created nor failed yet.
    bool isDisplayPending() const { return m_isDisplayPending; }
    bool isDisplayCreated() const { return m_isDisplayCreated; }
    uint32_t displayID() const { return m_displayID; }
    // The desktop's own name of the display while it exists ("Meta-1"); empty where the
    // desktop names it by its identifier alone.
    const QString& systemName() const { return m_systemName; }

private:
    void handleReady(quint64 generation);
    void handleTermination(quint64 generation);
    void showDisplay();
    void setIsDisplayPending(bool value);
    void setIsDisplayCreated(bool value);
    void setDisplayID(uint32_t value);
    void setSystemName(const QString& value);

    DisplayPlatform& m_platform;
    bool m_isDisplayPending = false;
    bool m_isDisplayCreated = false;
    QString m_label;
    uint32_t m_displayID = 0;
    QString m_systemName;
    std::unique_ptr<VirtualDisplay> m_virtualDisplay;
    // Counts the displays made and dropped: the end of a display reported after it was
    // dropped or replaced is ignored, so it cannot take its successor with it.
    quint64 m_generation = 0;
};

} // namespace stayvane
