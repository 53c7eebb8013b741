// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/inhibitors/InhibitorsPlatform.h"

#include <QObject>
#include <QTimer>

namespace stayvane::test {

// Lists what the test set, one event-loop turn after being asked; with `answers` false it
// announces its sources and then keeps the round open until the test calls answerNow().
class FakeInhibitors : public InhibitorsPlatform
{
public:
    void listInhibitors(ListingHandler update) override
    {
        ++requests;
        m_update = std::move(update);
        QTimer::singleShot(0, &m_context, [this] {
            InhibitorListing listing;
            for (const InhibitorSourceAnswer& answer : std::as_const(answersToGive))
                listing.sources << answer.source;
            m_update(listing);
            if (answers)
                answerNow();
        });
    }

    // Gives the open round its answers, one source after the other.
    void answerNow()
    {
        InhibitorListing listing;
        for (const InhibitorSourceAnswer& answer : std::as_const(answersToGive))
            listing.sources << answer.source;
        for (const InhibitorSourceAnswer& answer : std::as_const(answersToGive)) {
            listing.answers << answer;
            m_update(listing);
        }
    }

    // One source's list: logind's unless named otherwise.
    void setInhibitors(const QList<Inhibitor>& inhibitors, const QString& source = QStringLiteral("logind"))
    {
        answersToGive = {{source, inhibitors, {}}};
    }

    void readSleepSettings(SettingsHandler done) override
    {
        QTimer::singleShot(0, &m_context, [this, done] { done(sleepSettings, {}); });
    }

    QList<InhibitorSourceAnswer> answersToGive;
    QList<SleepSetting> sleepSettings;
    bool answers = true;
    int requests = 0;

private:
    ListingHandler m_update;
    QObject m_context; // ends answers still queued when the fake goes
};

} // namespace stayvane::test
