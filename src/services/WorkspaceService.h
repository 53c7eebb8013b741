// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QUrl;

namespace stayvane {

class WorkspacePlatform;

// Opens web pages and the desktop's system tools for the panel. A tool that is not
// installed or does not start is logged and reported through the failure handler.
class WorkspaceService : public QObject
{
    Q_OBJECT
public:
    explicit WorkspaceService(WorkspacePlatform& workspace, QObject* parent = nullptr);

    void openUrl(const QUrl& url);
    void openSystemMonitor();
    void openSystemInformation();

    // Receives one sentence for the user when something could not be opened.
    void setOnFailure(std::function<void(const QString& message)> handler)
    {
        m_onFailure = std::move(handler);
    }

private:
    void report(int status, const QString& what);

    WorkspacePlatform& m_workspace;
    std::function<void(const QString& message)> m_onFailure;
};

} // namespace stayvane
