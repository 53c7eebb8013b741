// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/workspace/WorkspacePlatform.h"

#include <QStringList>
#include <span>

namespace stayvane {

// Web pages through QDesktopServices; tools looked up on PATH in a fixed order of
// preference and started detached with a fixed argument list, never through a shell.
class LinuxWorkspace : public WorkspacePlatform
{
public:
    struct Tool
    {
        const char* program;
        QStringList arguments;
    };

    static std::span<const Tool> systemMonitors();
    static std::span<const Tool> systemInformationTools();

    int openUrl(const QUrl& url) override;
    int openSystemMonitor() override;
    int openSystemInformation() override;

private:
    static int startFirstInstalled(std::span<const Tool> tools);
};

} // namespace stayvane
