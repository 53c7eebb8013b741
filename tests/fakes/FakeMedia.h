// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/MediaPlatform.h"

namespace stayvane::test {

// Media players the test sets; setPlayers() tells the watcher like the platform would.
class FakeMedia : public MediaPlatform
{
public:
    void start(std::function<void()> changed) override
    {
        handler = std::move(changed);
        watching = true;
    }
    void stop() override
    {
        handler = nullptr;
        watching = false;
    }
    QList<MediaPlayer> players() const override { return watching ? current : QList<MediaPlayer>(); }

    void setPlayers(QList<MediaPlayer> players)
    {
        current = std::move(players);
        if (handler)
            handler();
    }

    // One player playing under its own name, or none.
    void play(const QString& name)
    {
        setPlayers({{QStringLiteral("org.mpris.MediaPlayer2.fake"), name, true, false}});
    }
    void stopPlaying() { setPlayers({}); }

    bool watching = false;
    QList<MediaPlayer> current;
    std::function<void()> handler;
};

} // namespace stayvane::test
