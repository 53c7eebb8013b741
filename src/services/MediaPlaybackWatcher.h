// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "services/ChangeThrottle.h"
#include "services/KeepAwakeTrigger.h"

#include <QDeadlineTimer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>

namespace stayvane {

class MediaPlatform;

// Holds while a media player plays. A player that keeps saying it plays while the sound
// server has had every stream of it corked, muted or at volume 0 (itself or its sink) for
// silentGrace no longer counts, until it is heard again or stops and plays anew. The
// players' changes are applied a few times a second at most.
class MediaPlaybackWatcher : public KeepAwakeTrigger
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultSilentGrace = std::chrono::minutes(1);

    explicit MediaPlaybackWatcher(MediaPlatform& media,
                                  std::chrono::milliseconds silentGrace = defaultSilentGrace,
                                  QObject* parent = nullptr);
    // Stops watching first.
    ~MediaPlaybackWatcher() override;

    void setEnabled(bool enabled) override;
    bool isEnabled() const override { return m_enabled; }

    bool isHolding() const override { return m_holding; }
    // "Firefox is playing", "Firefox and mpv are playing"; empty while nothing holds.
    QString holdingLabel() const override { return m_holdingLabel; }

private:
    void update();

    MediaPlatform& m_media;
    std::chrono::milliseconds m_silentGrace;
    bool m_enabled = false;
    bool m_holding = false;
    QString m_holdingLabel;
    // Players playing in silence, by id: when their silence stops counting as playing.
    std::map<QString, QDeadlineTimer> m_silenceEnds;
    QTimer m_silenceTimer;
    ChangeThrottle m_playersChanged{[this] { update(); }};
};

} // namespace stayvane
