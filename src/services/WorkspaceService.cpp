// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/WorkspaceService.h"

#include "platform/log/Logger.h"
#include "platform/workspace/WorkspacePlatform.h"

#include <QUrl>
#include <cerrno>

namespace stayvane {

// Passes each request to open something to the platform and hands the returned status to report(),
// which stays silent on 0 and otherwise logs one sentence and gives the same sentence to the
// failure handler, if one is set.
WorkspaceService::WorkspaceService(WorkspacePlatform& workspace, QObject* parent)
    : QObject(parent), m_workspace(workspace)
{}

void WorkspaceService::openUrl(const QUrl& url)
{
    report(m_workspace.openUrl(url), url.toString());
}

void WorkspaceService::openSystemMonitor()
{
    report(m_workspace.openSystemMonitor(), QStringLiteral("a system monitor"));
}

void WorkspaceService::openSystemInformation()
{
    report(m_workspace.openSystemInformation(), QStringLiteral("a system information tool"));
}

void WorkspaceService::report(int status, const QString& what)
{
    if (status == 0)
        return;
    // Statuses are negative errno values: -ENOENT reads as "none is installed", while another one,
    // such as -5, is shown as a number.
    const QString message = status == -ENOENT
                                ? QStringLiteral("Cannot open %1: none is installed").arg(what)
                                : QStringLiteral("Cannot open %1 (status %2)").arg(what).arg(status);
    Logger::shared().error(message);
    if (m_onFailure)
        m_onFailure(message);
}

} // namespace stayvane
