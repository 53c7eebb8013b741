// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/session/SessionPlatform.h"

#include <QObject>
#include <optional>

class QWindow;

namespace stayvane {

// Taskbar listing: listed windows appear in the taskbar and the task switcher; hidden ones
// carry _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER (X11).
// Login item: the XDG autostart entry "<autostart directory>/<application id>.desktop",
// registered while it exists and is not marked Hidden=true, written atomically.
class LinuxSession : public QObject, public SessionPlatform
{
    Q_OBJECT
public:
    LinuxSession(QString applicationId, QString autostartDirectory, QString executablePath,
                 QObject* parent = nullptr);
    ~LinuxSession() override;

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
    static QString defaultAutostartDirectory();
    // The desktop entry that starts executablePath, or nothing when the path cannot be
    // written into an Exec line (control characters).
    static std::optional<QByteArray> desktopEntry(const QString& executablePath);

    void setTaskbarListing(TaskbarListing listing) override;
    TaskbarListing taskbarListing() const override { return m_listing; }

    LoginItemStatus loginItemStatus() const override;
    int registerLoginItem(QString& error) override;
    int unregisterLoginItem(QString& error) override;

    QString loginItemPath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyListing(QWindow* window, bool isMapped) const;

    QString m_applicationId;
    QString m_autostartDirectory;
    QString m_executablePath;
    TaskbarListing m_listing = TaskbarListing::hidden;
};

} // namespace stayvane
