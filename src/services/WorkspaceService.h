// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QUrl;

namespace stayvane {

class WorkspacePlatform;

// Opens web pages and the desktop's system tools for the panel. Nothing is reported when
// a tool is not installed: the request simply has no effect.
class WorkspaceService : public QObject
{
    Q_OBJECT
public:
    explicit WorkspaceService(WorkspacePlatform& workspace, QObject* parent = nullptr);

    void openUrl(const QUrl& url);
    void openSystemMonitor();
    void openSystemInformation();

private:
    WorkspacePlatform& m_workspace;
};

} // namespace stayvane
