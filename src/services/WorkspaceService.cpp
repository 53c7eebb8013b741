// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/WorkspaceService.h"

#include "platform/workspace/WorkspacePlatform.h"

namespace stayvane {

WorkspaceService::WorkspaceService(WorkspacePlatform& workspace, QObject* parent)
    : QObject(parent), m_workspace(workspace)
{}

void WorkspaceService::openUrl(const QUrl& url)
{
    m_workspace.openUrl(url);
}

void WorkspaceService::openSystemMonitor()
{
    m_workspace.openSystemMonitor();
}

void WorkspaceService::openSystemInformation()
{
    m_workspace.openSystemInformation();
}

} // namespace stayvane
