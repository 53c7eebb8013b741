// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <chrono>

namespace stayvane {

// Keeps one source of lines from flooding the log: a peer failing every call, a storm of
// signals. A line's source is its fixed part, the text before the first ": " with numbers
// left out ("Hold started", "Media player org.mpris.MediaPlayer2.x did not give its
// PlaybackStatus"). Each source may write `burst` lines at once and one more every
// `interval` after that; what it says beyond is dropped and counted, and once the source may
// write again, a line says how many were dropped.
class LogRateLimit
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int burst = 100;
    static constexpr std::chrono::seconds interval{1};
    // Sources remembered; beyond that, those not dropping lines are forgotten.
    static constexpr int sourceLimit = 1024;

    struct Verdict
    {
        bool write = false;
        // "Suppressed 120 lines like: Hold started", to be written before the line.
        QStringList notes;
    };

    Verdict admit(const QString& message, Clock::time_point now);

    static QString sourceOf(const QString& message);

private:
    struct Source
    {
        double tokens = burst;
        Clock::time_point updated;
        int suppressed = 0;
        QString example; // the dropped lines' fixed part, as written
    };
    static void refill(Source& source, Clock::time_point now);
    void forgetQuietSources();

    QHash<QString, Source> m_sources;
    // Sources with dropped lines not yet reported.
    QStringList m_suppressing;
};

} // namespace stayvane
