// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusReport.h"

#include "core/ActivationTimer.h"
#include "core/AppState.h"
#include "platform/text/PrintableText.h"
#include "services/SleepService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace stayvane {
namespace {

QString stateName(InhibitorStatus::State state)
{
    switch (state) {
    case InhibitorStatus::State::off:
        return QStringLiteral("off");
    case InhibitorStatus::State::pending:
        return QStringLiteral("pending");
    case InhibitorStatus::State::held:
        return QStringLiteral("held");
    case InhibitorStatus::State::refused:
        return QStringLiteral("refused");
    }
    return QStringLiteral("off");
}

QJsonObject inhibitor(const char* name, bool wanted, const InhibitorStatus& status)
{
    return {{QStringLiteral("name"), QString::fromLatin1(name)},
            {QStringLiteral("wanted"), wanted},
            {QStringLiteral("state"), stateName(status.state)},
            {QStringLiteral("answer"), printableText(status.detail, longestMessage)}};
}

} // namespace

QByteArray statusJson(const AppState& appState, const QDateTime& now)
{
    const KeepAwakeReasons& reasons = appState.reasons();
    QJsonArray labels;
    if (reasons.isUserActive())
        labels.append(AppState::userReason);
    for (const QString& label : reasons.activeReasonLabels())
        labels.append(printableText(label, longestMessage));
    const auto remaining = appState.activationTimer().remaining();
    const SleepService& sleep = appState.sleepService();
    const QJsonArray inhibitors{
        inhibitor("Display sleep", sleep.preventDisplaySleep(), sleep.displaySleepStatus()),
        inhibitor("System sleep", sleep.preventSystemSleep(), sleep.systemSleepStatus()),
        inhibitor("Lid sleep", sleep.preventLidSleep(), sleep.lidSleepStatus()),
    };
    const QJsonObject status{
        {QStringLiteral("state"), reasons.isActive() ? QStringLiteral("active") : QStringLiteral("inactive")},
        {QStringLiteral("summary"), printableText(reasons.summary(), longestMessage)},
        {QStringLiteral("reasons"), labels},
        {QStringLiteral("remainingSeconds"),
         remaining ? QJsonValue(qint64(remaining->count())) : QJsonValue()},
        {QStringLiteral("endsAt"),
         remaining ? QJsonValue(now.toUTC().addSecs(remaining->count()).toString(Qt::ISODate))
                   : QJsonValue()},
        {QStringLiteral("inhibitors"), inhibitors},
    };
    return QJsonDocument(status).toJson(QJsonDocument::Indented);
}

} // namespace stayvane
