// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/power/PowerPlatform.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace stayvane::test {

// Records every power call and answers each inhibitor a turn of the event loop later with
// the status the test set for its type; with answerByHand the test answers through
// answer(). Released requests are never answered.
class FakePower : public PowerPlatform
{
public:
    uint32_t acquireInhibitor(InhibitorType type, const QString& reason, InhibitorDone done) override
    {
        calls << QStringLiteral("create ") + typeName(type);
        const uint32_t id = ++lastId;
        reasons[id] = reason;
        pending.emplace(id, Request{type, std::move(done)});
        if (!answerByHand)
            QMetaObject::invokeMethod(
                &m_context, [this, id] { answer(id); }, Qt::QueuedConnection);
        return id;
    }
    void releaseInhibitor(uint32_t id) override
    {
        calls << QStringLiteral("release %1").arg(id);
        held.erase(id);
        pending.erase(id);
    }
    void declareUserActivity(const QString&, ActivityDone done) override
    {
        calls << QStringLiteral("declare");
        if (done)
            QMetaObject::invokeMethod(
                &m_context, [this, done] { done(activityStatus); }, Qt::QueuedConnection);
    }
    void setInhibitorLostHandler(std::function<void(uint32_t id)> handler) override
    {
        lostHandler = std::move(handler);
    }
    void setServiceAppearedHandler(std::function<void()> handler) override
    {
        appearedHandler = std::move(handler);
    }

    // Answers a pending request with the status set for its type (or the one given).
    void answer(uint32_t id, std::optional<int> status = std::nullopt)
    {
        const auto found = pending.find(id);
        if (found == pending.end())
            return;
        Request request = std::move(found->second);
        pending.erase(found);
        const int outcome = status.value_or(statusFor(request.type));
        if (outcome == 0)
            held.insert(id);
        request.done({outcome, outcome == 0 ? QStringLiteral("fake") : refusal});
    }
    void answerAll()
    {
        while (!pending.empty())
            answer(pending.begin()->first);
    }
    // The system drops a held inhibitor for good.
    void loseInhibitor(uint32_t id)
    {
        held.erase(id);
        if (lostHandler)
            lostHandler(id);
    }
    // A service that grants inhibitors appears on the bus.
    void serviceAppears()
    {
        if (appearedHandler)
            appearedHandler();
    }

    int statusFor(InhibitorType type) const
    {
        switch (type) {
        case InhibitorType::idleDisplaySleep:
            return displayStatus;
        case InhibitorType::idleSystemSleep:
            return systemStatus;
        case InhibitorType::lidSwitch:
            return lidStatus;
        }
        return -1;
    }
    static QString typeName(InhibitorType type)
    {
        switch (type) {
        case InhibitorType::idleDisplaySleep:
            return QStringLiteral("display");
        case InhibitorType::idleSystemSleep:
            return QStringLiteral("system");
        case InhibitorType::lidSwitch:
            return QStringLiteral("lid");
        }
        return {};
    }

    struct Request
    {
        InhibitorType type;
        InhibitorDone done;
    };

    std::function<void(uint32_t id)> lostHandler;
    std::function<void()> appearedHandler;
    int displayStatus = 0;
    int systemStatus = 0;
    int lidStatus = 0;
    int activityStatus = 0;
    QString refusal = QStringLiteral("the fake refused it");
    bool answerByHand = false;
    uint32_t lastId = 100;
    std::set<uint32_t> held;
    std::map<uint32_t, QString> reasons; // of every request made
    std::map<uint32_t, Request> pending;
    QStringList calls;

private:
    QObject m_context;
};

} // namespace stayvane::test
