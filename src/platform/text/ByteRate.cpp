// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/ByteRate.h"

namespace stayvane {

QString formatBytesPerSec(uint64_t bytesPerSecond)
{
    if (bytesPerSecond < 1024)
        return QString::number(bytesPerSecond) + QStringLiteral(" B/s");
    const double kilobytes = double(bytesPerSecond) / 1024.0;
    if (kilobytes < 1024)
        return QString::asprintf("%.1f KB/s", kilobytes);
    return QString::asprintf("%.1f MB/s", kilobytes / 1024.0);
}

} // namespace stayvane
