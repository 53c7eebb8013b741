// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace stayvane {

// One media player as the platform sees it.
struct MediaPlayer
{
    QString id;   // stays the same while the player is on the bus
    QString name; // for people: the player's own name ("Firefox"), else a short form of its id
    bool playing = false;
    // The sound server says that every stream of the player is corked, muted or at volume 0,
    // itself or the sink it plays on.
    // false where it cannot tell (no sound server, no stream of the player).
    bool silent = false;

    bool operator==(const MediaPlayer&) const = default;
};

// The media players of the desktop session. Handlers are called on the main thread.
class MediaPlatform
{
public:
    virtual ~MediaPlatform() = default;

    // Starts following the players; `changed` runs after every change of players().
    // Starting again replaces the handler.
    virtual void start(std::function<void()> changed) = 0;
    // Stops following them and forgets them; no handler call follows.
    virtual void stop() = 0;
    // The players known so far (empty while not watching).
    virtual QList<MediaPlayer> players() const = 0;
};

} // namespace stayvane
