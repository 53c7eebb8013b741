// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

namespace stayvane {

// A transfer rate as the panel shows it: "512 B/s", "100.0 KB/s", "2.4 MB/s" (units of 1024).
QString formatBytesPerSec(uint64_t bytesPerSecond);

} // namespace stayvane
