// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/EvdiDisplay.h"

#include "platform/display/Edid.h"
#include "platform/display/LidSwitchHold.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

extern "C" {
#include <evdi_lib.h>
}

namespace stayvane {
namespace {

constexpr int maxCards = 64;

bool evdiModuleLoaded()
{
    return QFile::exists(QStringLiteral("/sys/module/evdi"));
}

// The first evdi card that is not driven by anyone yet.
int findFreeCard()
{
    for (int card = 0; card < maxCards; ++card)
        if (evdi_check_device(card) == AVAILABLE)
            return card;
    return -1;
}

class EvdiConnector : public VirtualDisplay
{
public:
    EvdiConnector(evdi_handle handle, int card, VirtualDisplayDescriptor descriptor,
                  QDBusConnection systemBus)
        : m_handle(handle), m_card(card), m_descriptor(std::move(descriptor)),
          m_systemBus(std::move(systemBus))
    {
        m_events = std::make_unique<QSocketNotifier>(evdi_get_event_ready(m_handle), QSocketNotifier::Read);
        QObject::connect(m_events.get(), &QSocketNotifier::activated, m_events.get(),
                         [this] { readEvents(); });
    }

    ~EvdiConnector() override
    {
        m_events.reset();
        if (m_connected)
            evdi_disconnect(m_handle);
        evdi_close(m_handle);
    }

    bool applySettings(const VirtualDisplaySettings& settings) override
    {
        if (settings.modes.empty())
            return false;
        const VirtualDisplayMode& mode = settings.modes.front();
        const auto timing = reducedBlankingTiming(mode.width, mode.height, mode.refreshRate);
        if (!timing || mode.width > m_descriptor.maxPixelsWide || mode.height > m_descriptor.maxPixelsHigh)
            return false;
        // A high-density display reports half the physical size for the same pixels.
        const uint32_t divisor = settings.hiDPI ? 2 : 1;
        const EdidIdentity identity{m_descriptor.name,
                                    static_cast<uint16_t>(m_descriptor.vendorID),
                                    static_cast<uint16_t>(m_descriptor.productID),
                                    m_descriptor.serialNum,
                                    m_descriptor.widthMillimeters / divisor,
                                    m_descriptor.heightMillimeters / divisor};
        const QByteArray edid = buildEdid(identity, *timing);
        if (m_connected)
            evdi_disconnect(m_handle);
        const uint32_t area = mode.width * mode.height;
        evdi_connect(m_handle, reinterpret_cast<const unsigned char*>(edid.constData()),
                     static_cast<unsigned>(edid.size()), area,
                     static_cast<uint32_t>(area * (mode.refreshRate + 1)));
        m_connected = true;
        holdLidSwitch(m_lidSwitch, m_systemBus);
        return true;
    }

    // Card numbers start at 0; identifiers must not be 0.
    uint32_t displayID() const override { return static_cast<uint32_t>(m_card) + 1; }

private:
    void readEvents()
    {
        evdi_event_context context{};
        context.user_data = this;
        evdi_handle_events(m_handle, &context);
        // A card that went away (module unloaded, device removed) ends the display.
        if (!QFile::exists(QStringLiteral("/dev/dri/card%1").arg(m_card))) {
            m_events.reset();
            if (m_descriptor.terminationHandler)
                m_descriptor.terminationHandler();
        }
    }

    evdi_handle m_handle;
    int m_card;
    VirtualDisplayDescriptor m_descriptor;
    QDBusConnection m_systemBus;
    std::unique_ptr<QSocketNotifier> m_events;
    LidSwitchLock::Hold m_lidSwitch;
    bool m_connected = false;
};

} // namespace

EvdiDisplay::EvdiDisplay(QDBusConnection systemBus) : m_systemBus(std::move(systemBus)) {}

bool EvdiDisplay::isUsableHere()
{
    return evdiModuleLoaded() && findFreeCard() >= 0;
}

std::unique_ptr<VirtualDisplay> EvdiDisplay::createDisplay(const VirtualDisplayDescriptor& descriptor)
{
    const int card = findFreeCard();
    if (card < 0)
        return nullptr;
    evdi_handle handle = evdi_open(card);
    if (handle == EVDI_INVALID_HANDLE)
        return nullptr;
    return std::make_unique<EvdiConnector>(handle, card, descriptor, m_systemBus);
}

} // namespace stayvane
