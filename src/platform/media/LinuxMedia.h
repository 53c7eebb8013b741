// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/media/MediaPlatform.h"

#include <QDBusConnection>
#include <memory>

namespace stayvane {

class PulseStreams;

// The MPRIS players on the session bus (org.mpris.MediaPlayer2.* names). Players coming and
// going are followed through the bus's NameOwnerChanged, their PlaybackStatus and Identity
// through PropertiesChanged after one asynchronous Get each; nothing is polled. Values of
// another type than MPRIS gives them are refused with one error line.
//
// A player is silent when the sound server has streams of the player's process (the bus
// name's process, or a process it started) and every one of them is silent.
class LinuxMedia : public MediaPlatform
{
public:
    // streams may be null: then no player is ever silent.
    LinuxMedia(QDBusConnection sessionBus, std::unique_ptr<PulseStreams> streams);
    ~LinuxMedia() override;

    void start(std::function<void()> changed) override;
    void stop() override;
    QList<MediaPlayer> players() const override;

    class Watch;

private:
    // Makes players() anew from the bus and the sound server; calls the handler when it changed.
    void update();

    QDBusConnection m_bus;
    std::unique_ptr<PulseStreams> m_streams;
    std::unique_ptr<Watch> m_watch;
    std::function<void()> m_changed;
    QList<MediaPlayer> m_players;
};

} // namespace stayvane
