// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace stayvane {

// One inhibitor lock some program holds against sleep, idle, shutdown or the like.
struct Inhibitor
{
    QString source; // who listed it: "logind", "GNOME" or "KDE"
    QString who;    // the program, as it named itself; may be empty
    QString why;
    QString what;     // colon-separated, in logind's words ("sleep:idle"); empty when unknown
    QString mode;     // "block" or "delay"
    uint32_t pid = 0; // 0 when the source does not say
    bool isOurs = false;

    bool operator==(const Inhibitor&) const = default;
};

// What one source answered: its inhibitors, and why it could not list (all of) them.
struct InhibitorSourceAnswer
{
    QString source;
    QList<Inhibitor> inhibitors;
    QString error; // empty when the source listed everything

    bool operator==(const InhibitorSourceAnswer&) const = default;
};

// One round of asking every source.
struct InhibitorListing
{
    QStringList sources;                  // asked in this round, in the order they are shown
    QList<InhibitorSourceAnswer> answers; // of the sources that have answered so far

    bool isComplete() const { return answers.size() == sources.size(); }
};

// One setting of the system or the desktop that decides when the machine sleeps or locks by
// itself: source "logind", key "HandleLidSwitch", value "suspend".
struct SleepSetting
{
    QString source;
    QString key;
    QString value;

    bool operator==(const SleepSetting&) const = default;
};

// Who holds inhibitor locks right now: logind's list, and the desktop's own where it keeps one.
class InhibitorsPlatform
{
public:
    using ListingHandler = std::function<void(const InhibitorListing&)>;

    virtual ~InhibitorsPlatform() = default;

    // Asks every source without waiting. `update` runs on the main thread once the sources to
    // ask are known, then each time one has answered (or given up), the last time with a
    // complete listing.
    virtual void listInhibitors(ListingHandler update) = 0;

    // Reads logind's lid and idle actions and the desktop's own idle, blank and suspend
    // settings without waiting; `done` runs once on the main
    // thread with what could be read, and why the rest could not (empty when all was read).
    using SettingsHandler = std::function<void(const QList<SleepSetting>& settings, const QString& error)>;
    virtual void readSleepSettings(SettingsHandler done) = 0;
};

} // namespace stayvane
