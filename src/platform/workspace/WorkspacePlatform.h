// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QUrl;

namespace stayvane {

// Opening things in the user's desktop: web pages and the desktop's own tools. Statuses
// are 0 or negative errno-style codes.
class WorkspacePlatform
{
public:
    virtual ~WorkspacePlatform() = default;

    // Hands the address to the desktop's handler for it.
    virtual int openUrl(const QUrl& url) = 0;
    // Starts the first installed system monitor (processes and resources), detached.
    // -ENOENT when none is installed.
    virtual int openSystemMonitor() = 0;
    // Starts the first installed system information tool, detached. -ENOENT when none is
    // installed.
    virtual int openSystemInformation() = 0;
};

} // namespace stayvane
