// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

namespace stayvane {

class NotifyPlatform;

// Posts short user notifications about state changes and failures; muted by the user's
// notifications setting. Nothing is reported back to the callers.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    explicit NotificationService(NotifyPlatform& center, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    void setIsEnabled(bool value) { m_isEnabled = value; }

    void requestAuthorization();
    void send(const QString& title, const QString& body);

private:
    NotifyPlatform& m_center;
    bool m_isEnabled = true;
};

} // namespace stayvane
