// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace stayvane {

// What a monitor tells the system about itself, for a display of our own making.
struct EdidIdentity
{
    QString name;
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    uint32_t serialNumber = 0;
    uint32_t widthMillimeters = 0;
    uint32_t heightMillimeters = 0;
};

struct EdidTiming
{
    uint32_t pixelClockKHz = 0;
    uint16_t hActive = 0, hFrontPorch = 0, hSync = 0, hBackPorch = 0;
    uint16_t vActive = 0, vFrontPorch = 0, vSync = 0, vBackPorch = 0;

    uint32_t hTotal() const { return uint32_t(hActive) + hFrontPorch + hSync + hBackPorch; }
    uint32_t vTotal() const { return uint32_t(vActive) + vFrontPorch + vSync + vBackPorch; }
};

// CVT reduced-blanking timing for the mode; nothing when the mode cannot be described in
// an EDID detailed timing (over 4095 pixels a side, a pixel clock over 655.35 MHz, or no
// positive size or rate).
std::optional<EdidTiming> reducedBlankingTiming(int64_t width, int64_t height, double refreshRate);

// A 128-byte EDID 1.4 base block: the identity, the timing as the preferred (and only)
// mode, and the name as the monitor name (cut to 13 characters).
QByteArray buildEdid(const EdidIdentity& identity, const EdidTiming& timing);

// The identity a monitor's EDID gives: vendor, product, serial and monitor name (empty
// where it names none); nothing for a block too short or without the EDID header.
std::optional<EdidIdentity> readEdidIdentity(const QByteArray& edid);

} // namespace stayvane
