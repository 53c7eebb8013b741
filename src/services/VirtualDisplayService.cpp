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

// Zero and negative sizes are refused, and so is anything above 4294967295. A width of 4294967296
// would otherwise become 0 in the cast to uint32_t.
bool fitsPlatformSize(qint64 pixels)
{
    return pixels > 0 && pixels <= std::numeric_limits<uint32_t>::max();
}

// A platform callback that runs `handle` one event-loop turn later, and not at all once the
// service is gone.
std::function<void()> onNextTurn(VirtualDisplayService* service, quint64 generation,
                                 void (VirtualDisplayService::*handle)(quint64))
{
    QPointer<VirtualDisplayService> self(service);
    return [self, generation, handle] {
        if (!self)
            return;
        // Queued even when the platform calls from inside createDisplay(), so the handler finds
        // m_virtualDisplay and the flags already set. It also keeps handleTermination() from
        // destroying the display while that display's own callback is still running.
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, handle] {
                if (self)
                    (self.data()->*handle)(generation);
            },
            Qt::QueuedConnection);
    };
}

} // namespace

VirtualDisplayService::VirtualDisplayService(DisplayPlatform& platform, QObject* parent)
    : ObservableObject(parent), m_platform(platform)
{
    m_platform.setAvailabilityHandler([self = QPointer(this)] {
        if (self)
            Q_EMIT self->willChange();
    });
}

VirtualDisplayService::~VirtualDisplayService()
{
    m_platform.setAvailabilityHandler({});
}

bool VirtualDisplayService::isApiAvailable() const
{
    return m_platform.isAvailable();
}

std::optional<VirtualDisplayError> VirtualDisplayService::createDisplay(const DisplayConfig& config,
                                                                        bool hiDPI)
{
    if (!m_platform.isAvailable())
        return VirtualDisplayError::apiUnavailable;
    if (m_isDisplayCreated || m_isDisplayPending)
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
    descriptor.productID = VirtualDisplayService::productIdentifier;
    descriptor.vendorID = VirtualDisplayService::vendorIdentifier;
    const quint64 generation = ++m_generation;
    descriptor.readyHandler = onNextTurn(this, generation, &VirtualDisplayService::handleReady);
    descriptor.terminationHandler = onNextTurn(this, generation, &VirtualDisplayService::handleTermination);

    std::unique_ptr<VirtualDisplay> display = m_platform.createDisplay(descriptor);
    if (!display)
        return VirtualDisplayError::creationFailed;
    if (!display->applySettings({hiDPI, {mode}}))
        return VirtualDisplayError::settingsApplyFailed;

    m_virtualDisplay = std::move(display);
    m_label = config.label();
    if (m_virtualDisplay->isPending())
        setIsDisplayPending(true);
    else
        showDisplay();
    return std::nullopt;
}

void VirtualDisplayService::showDisplay()
{
    const uint32_t id = m_virtualDisplay->displayID();
    if (m_isDisplayPending)
        setIsDisplayPending(false);
    setDisplayID(id);
    setSystemName(m_virtualDisplay->systemName());
    setIsDisplayCreated(true);
    Logger::shared().info(QStringLiteral("Virtual display created: ") + m_label +
                          QStringLiteral(", displayID=") + QString::number(id));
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
    if (m_isDisplayPending) {
        ++m_generation;
        m_virtualDisplay.reset();
        setIsDisplayPending(false);
        Logger::shared().info(QStringLiteral("Virtual display creation cancelled"));
        return;
    }
    if (!m_isDisplayCreated)
        return;
    const uint32_t id = m_displayID;
    ++m_generation;
    m_virtualDisplay.reset();
    setDisplayID(0);
    setSystemName(QString());
    setIsDisplayCreated(false);
    Logger::shared().info(QStringLiteral("Virtual display destroyed: displayID=") + QString::number(id));
}

// A second ready call for the same display does nothing, because showDisplay() has already cleared
// the pending flag.
void VirtualDisplayService::handleReady(quint64 generation)
{
    if (generation != m_generation || !m_isDisplayPending)
        return;
    showDisplay();
}

void VirtualDisplayService::handleTermination(quint64 generation)
{
    if (generation != m_generation)
        return;
    if (m_isDisplayPending) {
        Logger::shared().error(QStringLiteral("Virtual display creation failed: the system did not show it"));
        setIsDisplayPending(false);
        m_virtualDisplay.reset();
        return;
    }
    Logger::shared().info(QStringLiteral("Virtual display terminated by system"));
    setIsDisplayCreated(false);
    setDisplayID(0);
    setSystemName(QString());
    m_virtualDisplay.reset();
}

void VirtualDisplayService::setIsDisplayPending(bool value)
{
    publish(m_isDisplayPending, value);
}

void VirtualDisplayService::setIsDisplayCreated(bool value)
{
    publish(m_isDisplayCreated, value);
}

void VirtualDisplayService::setDisplayID(uint32_t value)
{
    publish(m_displayID, value);
}

void VirtualDisplayService::setSystemName(const QString& value)
{
    publish(m_systemName, value);
}

} // namespace stayvane
