// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/Edid.h"

#include "platform/text/PrintableText.h"

#include <algorithm>
#include <cmath>

namespace stayvane {
namespace {

// Computes a reduced-blanking timing for a size and rate, and packs a timing with an identity into
// a 128-byte EDID base block. reducedBlankingTiming() refuses what the detailed timing's fields
// cannot hold, and the packing relies on that, since it masks off high bits without a check.
// buildEdid() starts from a zeroed block, writes fields at fixed offsets, fills four descriptors
// and computes the checksum last. The name and dummy descriptors set only some of their bytes and
// need that zeroed block.
constexpr int blockSize = 128;
constexpr int firstDescriptor = 54;
// Four descriptors from byte 54 end at 54 + 4 * 18 = 126, right where the extension count sits.
constexpr int descriptorSize = 18;

// CVT 1.2 reduced blanking (version 1) constants.
constexpr double minVerticalBlankMicroseconds = 460.0;
constexpr uint16_t rbHorizontalBlank = 160;
constexpr uint16_t rbHorizontalSync = 32;
constexpr uint16_t rbVerticalFrontPorch = 3;
constexpr uint16_t rbVerticalSync = 5;
constexpr uint16_t rbMinVerticalBackPorch = 6;

void putDetailedTiming(unsigned char* d, const EdidTiming& t, const EdidIdentity& identity)
{
    const uint32_t clock = t.pixelClockKHz / 10;
    const uint16_t hBlank = t.hFrontPorch + t.hSync + t.hBackPorch;
    const uint16_t vBlank = t.vFrontPorch + t.vSync + t.vBackPorch;
    // The size in millimetres has 12 bits per direction; a larger one is capped instead of
    // wrapping to a small size.
    const uint32_t widthMm = std::min<uint32_t>(identity.widthMillimeters, 4095);
    const uint32_t heightMm = std::min<uint32_t>(identity.heightMillimeters, 4095);
    d[0] = clock & 0xff;
    d[1] = (clock >> 8) & 0xff;
    d[2] = t.hActive & 0xff;
    d[3] = hBlank & 0xff;
    // The low eight bits go in bytes of their own and the high four share one: 1920 (0x780) with a
    // blanking of 160 (0xa0) gives d[2] = 0x80, d[3] = 0xa0, d[4] = 0x70.
    d[4] = ((t.hActive >> 8) & 0x0f) << 4 | ((hBlank >> 8) & 0x0f);
    d[5] = t.vActive & 0xff;
    d[6] = vBlank & 0xff;
    d[7] = ((t.vActive >> 8) & 0x0f) << 4 | ((vBlank >> 8) & 0x0f);
    d[8] = t.hFrontPorch & 0xff;
    d[9] = t.hSync & 0xff;
    d[10] = (t.vFrontPorch & 0x0f) << 4 | (t.vSync & 0x0f);
    d[11] = ((t.hFrontPorch >> 8) & 0x03) << 6 | ((t.hSync >> 8) & 0x03) << 4 |
            ((t.vFrontPorch >> 4) & 0x03) << 2 | ((t.vSync >> 4) & 0x03);
    d[12] = widthMm & 0xff;
    d[13] = heightMm & 0xff;
    d[14] = ((widthMm >> 8) & 0x0f) << 4 | ((heightMm >> 8) & 0x0f);
    d[15] = 0;
    d[16] = 0;
    d[17] = 0x1a; // digital separate sync, +hsync, -vsync (as CVT reduced blanking asks)
}

// Bytes 0 to 2 stay zero: a pixel clock of zero marks a display descriptor, not a timing. The text
// field is 13 bytes, and a shorter name ends in a newline and is padded with spaces, so "Desk" is
// followed by a newline and eight spaces.
void putMonitorName(unsigned char* d, const QString& name)
{
    d[3] = 0xfc;
    QByteArray text = name.toLatin1().left(13);
    if (text.size() < 13)
        text.append('\n');
    text = text.leftJustified(13, ' ');
    std::copy(text.begin(), text.end(), d + 5);
}

void putDummy(unsigned char* d)
{
    d[3] = 0x10;
}

} // namespace

std::optional<EdidTiming> reducedBlankingTiming(int64_t width, int64_t height, double refreshRate)
{
    // The width limit keeps width plus blanking within 4095. The negated comparison also refuses
    // NaN.
    if (width <= 0 || height <= 0 || width > 4095 - rbHorizontalBlank || height > 4095 ||
        !(refreshRate > 0.0) || !std::isfinite(refreshRate))
        return std::nullopt;
    const double framePeriodMicroseconds = 1e6 / refreshRate;
    // From about 2174 Hz up the blanking alone fills the frame, and the line period below would be
    // zero or negative.
    if (framePeriodMicroseconds <= minVerticalBlankMicroseconds)
        return std::nullopt;
    const double linePeriod = (framePeriodMicroseconds - minVerticalBlankMicroseconds) / double(height);
    // Checked as a double: near the highest rate the count exceeds what the field holds.
    const double blankLineCount =
        std::max<double>(std::floor(minVerticalBlankMicroseconds / linePeriod) + 1,
                         rbVerticalFrontPorch + rbVerticalSync + rbMinVerticalBackPorch);
    if (!(blankLineCount <= 4095))
        return std::nullopt;
    const auto blankLines = static_cast<uint16_t>(blankLineCount);

    EdidTiming timing;
    timing.hActive = static_cast<uint16_t>(width);
    timing.hFrontPorch = 48;
    timing.hSync = rbHorizontalSync;
    timing.hBackPorch = rbHorizontalBlank - 48 - rbHorizontalSync;
    timing.vActive = static_cast<uint16_t>(height);
    timing.vFrontPorch = rbVerticalFrontPorch;
    timing.vSync = rbVerticalSync;
    // Takes the blank lines left over, 31 - 3 - 5 = 23 in the example; the minimum of 14 lines
    // above keeps it at 6 or more.
    timing.vBackPorch = blankLines - rbVerticalFrontPorch - rbVerticalSync;
    const double clockKHz = refreshRate * timing.hTotal() * timing.vTotal() / 1000.0;
    // The detailed timing holds the clock in 10 kHz steps in 16 bits.
    const auto clock10k = static_cast<uint64_t>(std::llround(clockKHz / 10.0));
    // A clock of zero would no longer read as a timing, and 0xffff is 655.35 MHz: 3840x2160 fits
    // at 60 Hz (533.28 MHz) but not at 120 Hz.
    if (clock10k == 0 || clock10k > 0xffff)
        return std::nullopt;
    timing.pixelClockKHz = static_cast<uint32_t>(clock10k * 10);
    return timing;
}

QByteArray buildEdid(const EdidIdentity& identity, const EdidTiming& timing)
{
    QByteArray block(blockSize, '\0');
    auto* e = reinterpret_cast<unsigned char*>(block.data());
    const unsigned char header[] = {0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00};
    std::copy(std::begin(header), std::end(header), e);
    e[8] = identity.vendorID >> 8; // manufacturer id is big-endian
    e[9] = identity.vendorID & 0xff;
    e[10] = identity.productID & 0xff;
    e[11] = identity.productID >> 8;
    for (int i = 0; i < 4; ++i)
        e[12 + i] = (identity.serialNumber >> (8 * i)) & 0xff;
    e[16] = 0;  // week of manufacture: unspecified
    e[17] = 36; // 2026
    e[18] = 1;  // EDID 1.4
    e[19] = 4;
    e[20] = 0xa5; // digital, 8 bits per colour, DisplayPort
    // Whole centimetres, rounded and capped to one byte: 527 mm becomes 53.
    e[21] = static_cast<unsigned char>(std::min<uint32_t>((identity.widthMillimeters + 5) / 10, 255));
    e[22] = static_cast<unsigned char>(std::min<uint32_t>((identity.heightMillimeters + 5) / 10, 255));
    e[23] = 120;  // gamma 2.2
    e[24] = 0x06; // RGB 4:4:4, sRGB default, preferred timing is native
    const unsigned char srgbChromaticity[] = {0xee, 0x91, 0xa3, 0x54, 0x4c, 0x99, 0x26, 0x0f, 0x50, 0x54};
    std::copy(std::begin(srgbChromaticity), std::end(srgbChromaticity), e + 25);
    for (int i = 38; i < 54; ++i)
        e[i] = 0x01; // no standard timings
    // The timing must take the first descriptor, which is where the preferred timing is read from.
    putDetailedTiming(e + firstDescriptor, timing, identity);
    putMonitorName(e + firstDescriptor + descriptorSize, identity.name);
    putDummy(e + firstDescriptor + 2 * descriptorSize);
    putDummy(e + firstDescriptor + 3 * descriptorSize);
    e[126] = 0; // no extension blocks
    unsigned sum = 0;
    for (int i = 0; i < blockSize - 1; ++i)
        sum += e[i];
    // Makes all 128 bytes sum to a multiple of 256, so every other byte must be final by now. A
    // sum of 1000 leaves 232 and gives 24; the outer modulo turns 256 into 0.
    e[127] = static_cast<unsigned char>((256 - sum % 256) % 256);
    return block;
}

std::optional<EdidIdentity> readEdidIdentity(const QByteArray& edid)
{
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    if (edid.size() < blockSize || !edid.startsWith(header))
        return std::nullopt;
    const auto byte = [&edid](int at) { return static_cast<unsigned char>(edid.at(at)); };
    EdidIdentity identity;
    identity.vendorID = uint16_t(byte(8) << 8 | byte(9));
    identity.productID = uint16_t(byte(11) << 8 | byte(10));
    identity.serialNumber =
        uint32_t(byte(15)) << 24 | uint32_t(byte(14)) << 16 | uint32_t(byte(13)) << 8 | byte(12);
    for (int at = firstDescriptor; at + descriptorSize <= blockSize; at += descriptorSize) {
        if (byte(at) != 0 || byte(at + 1) != 0 || byte(at + 3) != 0xfc)
            continue;
        QByteArray text = edid.mid(at + 5, 13);
        text.truncate(text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'));
        identity.name = printableText(QString::fromLatin1(text).trimmed(), longestName);
        break;
    }
    return identity;
}

} // namespace stayvane
