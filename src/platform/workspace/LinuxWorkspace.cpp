// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/workspace/LinuxWorkspace.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>

namespace stayvane {

// Opens web addresses through the desktop's handler and starts the first tool of a fixed list that
// is found on PATH. The two list functions feed startFirstInstalled(), which tries the entries in
// order and stops at the first one found. Results are 0, -EIO when opening or starting failed, or
// -ENOENT when no listed program is on PATH.
std::span<const LinuxWorkspace::Tool> LinuxWorkspace::systemMonitors()
{
    // Static storage, because the returned span only points at the array and would dangle
    // otherwise.
    static const Tool tools[] = {{"gnome-system-monitor", {}},
                                 {"plasma-systemmonitor", {}},
                                 {"xfce4-taskmanager", {}},
                                 {"mate-system-monitor", {}},
                                 {"lxtask", {}}};
    return tools;
}

std::span<const LinuxWorkspace::Tool> LinuxWorkspace::systemInformationTools()
{
    static const Tool tools[] = {
        {"gnome-control-center", {QStringLiteral("info-overview")}}, {"kinfocenter", {}}, {"hardinfo", {}}};
    return tools;
}

int LinuxWorkspace::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url) ? 0 : -EIO;
}

int LinuxWorkspace::openSystemMonitor()
{
    return startFirstInstalled(systemMonitors());
}

int LinuxWorkspace::openSystemInformation()
{
    return startFirstInstalled(systemInformationTools());
}

int LinuxWorkspace::startFirstInstalled(std::span<const Tool> tools)
{
    for (const Tool& tool : tools) {
        const QString path = QStandardPaths::findExecutable(QLatin1String(tool.program));
        if (path.isEmpty())
            continue;
        // The first program found decides the result: if it fails to start, -EIO is returned and
        // later entries are not tried.
        return QProcess::startDetached(path, tool.arguments, QDir::homePath()) ? 0 : -EIO;
    }
    return -ENOENT;
}

} // namespace stayvane
