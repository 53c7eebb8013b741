// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"

#include <QDBusConnection>
#include <QString>
#include <memory>

namespace stayvane {

// Lists logind's inhibitors (ListInhibitors) and, where the desktop keeps a list of its own,
// gnome-session's (GetInhibitors) and PowerDevil's (PolicyAgent ListInhibitions). Desktop
// services are asked only while they are on the session bus, so nothing is started just to
// be asked. Every call is asynchronous with the desktop-service timeout. Ours are those
// logind lists under our name and process, and those the desktop lists under our
// application id.
class LinuxInhibitors : public InhibitorsPlatform
{
public:
    static inline const QString logindSource = QStringLiteral("logind");
    static inline const QString gnomeSource = QStringLiteral("GNOME");
    static inline const QString kdeSource = QStringLiteral("KDE");

    LinuxInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus, QString applicationId,
                    QString applicationName = QStringLiteral("Stayvane"));

    void listInhibitors(ListingHandler update) override;
    void readSleepSettings(SettingsHandler done) override;

    // gnome-session's inhibit flags in logind's words ("sleep:idle").
    static QString gnomeFlagsText(uint flags);

    struct Identity
    {
        QString applicationId;
        QString applicationName;
        uint32_t pid;
    };
    class Round;

private:
    QDBusConnection m_systemBus;
    QDBusConnection m_sessionBus;
    Identity m_identity;
};

} // namespace stayvane
