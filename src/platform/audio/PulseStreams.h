// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QObject;

namespace stayvane {

class PulseConnection;

// One playback stream (sink input) of the sound server.
struct PlaybackStream
{
    // The process that says it plays it (application.process.id of the stream, else of its
    // client: native PipeWire clients name it there only).
    qint64 processId = 0;
    // Corked, muted or at volume 0, or on a sink that is muted or at volume 0.
    bool silent = false;

    bool operator==(const PlaybackStream&) const = default;
};

// Follows the playback streams of a PulseAudio server (also pipewire-pulse) through the
// server's events, without waiting on the caller's thread. Streams whose process neither
// they nor their client name are left out. The connection (and libpulse's thread) exists only while
// following.
class PulseStreams
{
public:
    // An empty server address means libpulse's default.
    explicit PulseStreams(const QString& serverAddress = {});
    ~PulseStreams();
    PulseStreams(const PulseStreams&) = delete;
    PulseStreams& operator=(const PulseStreams&) = delete;

    // Starts following the streams; `changed` runs on this thread after every change of
    // streams(). A server that goes away is looked for again for half a minute; starting
    // again replaces the handler and also looks for it.
    void start(std::function<void()> changed);
    // Stops following them; no handler call follows.
    void stop();
    // The streams known; empty while there is no connection.
    QList<PlaybackStream> streams() const { return m_streams; }

    class Listing;

private:
    static constexpr int reconnectIntervalMs = 2000;
    static constexpr int reconnectAttempts = 15;

    void publish(QList<PlaybackStream> streams);
    void reconnectSoon();

    // Receives the lists posted from libpulse's thread; declared first, destroyed last.
    std::unique_ptr<QObject> m_mainThread;
    QByteArray m_serverAddress;
    std::function<void()> m_changed;
    QList<PlaybackStream> m_streams;
    quint64 m_generation = 0;
    QTimer m_reconnect;
    int m_reconnectsLeft = 0;
    std::unique_ptr<Listing> m_listing;
    std::unique_ptr<PulseConnection> m_connection;
};

} // namespace stayvane
