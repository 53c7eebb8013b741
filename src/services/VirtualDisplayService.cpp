// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/VirtualDisplayService.h"

#include "platform/display/DisplayPlatform.h"
#include "platform/log/Logger.h"

#include <QPointer>
#include <limits>

namespace stayvane {
namespace {

constexpr uint32_t millimetersWide = 600;
constexpr uint32_t millimetersHigh = 340;
constexpr uint32_t serialNumber = 1;
constexpr uint32_t productIdentifier = 0xCAFE;
constexpr uint32_t vendorIdentifier = 0xBEEF;

bool fitsPlatformSize(qint64 pixels)
{
    return pixels > 0 && pixels <= std::numeric_limits<uint32_t>::max();
}

} // namespace

VirtualDisplayService::VirtualDisplayService(DisplayPlatform& platform, QObject* parent)
    : ObservableObject(parent), m_platform(platform)
{}

VirtualDisplayService::~VirtualDisplayService() = default;

bool VirtualDisplayService::isApiAvailable() const
{
    return m_platform.isAvailable();
}

std::optional<VirtualDisplayError> VirtualDisplayService::createDisplay(const DisplayConfig& config,
                                                                        bool hiDPI)
{
    if (!m_platform.isAvailable())
        return VirtualDisplayError::apiUnavailable;
    if (m_isDisplayCreated)
        destroyDisplay();
    // The platform takes unsigned sizes: a size it cannot hold is refused here.
    if (!fitsPlatformSize(config.width) || !fitsPlatformSize(config.height))
        return VirtualDisplayError::creationFailed;

    const VirtualDisplayMode mode{static_cast<uint32_t>(config.width), static_cast<uint32_t>(config.height),
                                  config.refreshRate};
    VirtualDisplayDescriptor descriptor;
    descriptor.name = displayName;
    descriptor.maxPixelsWide = mode.width;
    descriptor.maxPixelsHigh = mode.height;
    descriptor.widthMillimeters = millimetersWide;
    descriptor.heightMillimeters = millimetersHigh;
    descriptor.serialNum = serialNumber;
    descriptor.productID = productIdentifier;
    descriptor.vendorID = vendorIdentifier;
    const quint64 generation = ++m_generation;
    QPointer<VirtualDisplayService> self(this);
    descriptor.terminationHandler = [self, generation] {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation] {
                if (self)
                    self->handleTermination(generation);
            },
            Qt::QueuedConnection);
    };

    std::unique_ptr<VirtualDisplay> display = m_platform.createDisplay(descriptor);
    if (!display)
        return VirtualDisplayError::creationFailed;
    if (!display->applySettings({hiDPI, {mode}}))
        return VirtualDisplayError::settingsApplyFailed;

    const uint32_t id = display->displayID();
    m_virtualDisplay = std::move(display);
    setDisplayID(id);
    setIsDisplayCreated(true);
    Logger::shared().info(QStringLiteral("Virtual display created: ") + config.label() +
                          QStringLiteral(", displayID=") + QString::number(id));
    return std::nullopt;
}

QString VirtualDisplayService::backendName() const
{
    return m_platform.backendName();
}

QString VirtualDisplayService::unavailableReason() const
{
    return m_platform.unavailableReason();
}

void VirtualDisplayService::destroyDisplay()
{
    if (!m_isDisplayCreated)
        return;
    const uint32_t id = m_displayID;
    ++m_generation;
    m_virtualDisplay.reset();
    setDisplayID(0);
    setIsDisplayCreated(false);
    Logger::shared().info(QStringLiteral("Virtual display destroyed: displayID=") + QString::number(id));
}

void VirtualDisplayService::handleTermination(quint64 generation)
{
    if (generation != m_generation)
        return;
    Logger::shared().info(QStringLiteral("Virtual display terminated by system"));
    setIsDisplayCreated(false);
    setDisplayID(0);
    m_virtualDisplay.reset();
}

void VirtualDisplayService::setIsDisplayCreated(bool value)
{
    publish(m_isDisplayCreated, value);
}

void VirtualDisplayService::setDisplayID(uint32_t value)
{
    publish(m_displayID, value);
}

} // namespace stayvane
