// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/PulseStreams.h"

#include "platform/audio/PulseConnection.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <map>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/volume.h>
#include <set>
#include <utility>

namespace stayvane {

// Lists the clients, the sinks and the sink inputs on libpulse's thread, once when connected
// and again after every sink or sink-input event, and hands each complete list of streams to
// the main thread. Replies come in the order of the requests, so the clients and sinks are
// known when the streams arrive, and the last list handed over is the newest.
class PulseStreams::Listing
{
public:
    // deliver(streams, connected): connected is false once the connection ended.
    explicit Listing(std::function<void(QList<PlaybackStream>, bool)> deliver) : m_deliver(std::move(deliver))
    {}

    void request(pa_context* context)
    {
        PulseConnection::release(pa_context_get_client_info_list(context, clientReceived, this));
        PulseConnection::release(pa_context_get_sink_info_list(context, sinkReceived, this));
        PulseConnection::release(pa_context_get_sink_input_info_list(context, received, this));
    }

    // Called when the connection ended: nothing is known about the streams any more.
    void forget()
    {
        m_incoming.clear();
        m_incomingClients.clear();
        m_incomingSilentSinks.clear();
        m_clientProcesses.clear();
        m_silentSinks.clear();
        m_deliver({}, false);
    }

private:
    static qint64 processIdOf(const pa_proplist* properties)
    {
        const char* processId =
            properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
        const qint64 pid = processId ? QByteArray(processId).toLongLong() : 0;
        return pid > 0 ? pid : 0;
    }

    // A complete list replaces the last one; a failed one leaves it.
    template <typename Map> static void settle(int eol, Map& incoming, Map& known)
    {
        if (eol > 0)
            known = std::move(incoming);
        incoming.clear();
    }

    static void clientReceived(pa_context*, const pa_client_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Listing*>(userdata);
        if (eol != 0)
            return settle(eol, self->m_incomingClients, self->m_clientProcesses);
        if (info)
            if (const qint64 pid = processIdOf(info->proplist))
                self->m_incomingClients.emplace(info->index, pid);
    }

    static void sinkReceived(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Listing*>(userdata);
        if (eol != 0)
            return settle(eol, self->m_incomingSilentSinks, self->m_silentSinks);
        // What a mute key does: the whole output is muted, or turned down to nothing.
        if (info && (info->mute != 0 || pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED))
            self->m_incomingSilentSinks.insert(info->index);
    }

    static void received(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Listing*>(userdata);
        if (eol < 0) {
            self->m_incoming.clear();
            return;
        }
        if (eol > 0) {
            self->m_deliver(std::exchange(self->m_incoming, {}), true);
            return;
        }
        if (!info)
            return;
        // A native PipeWire client names its process on the client only, not on its streams.
        qint64 pid = processIdOf(info->proplist);
        if (pid == 0 && info->client != PA_INVALID_INDEX) {
            const auto client = self->m_clientProcesses.find(info->client);
            if (client != self->m_clientProcesses.end())
                pid = client->second;
        }
        if (pid == 0)
            return;
        const bool silentVolume = info->has_volume && pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED;
        const bool silentSink = self->m_silentSinks.count(info->sink) != 0;
        self->m_incoming.append({pid, info->corked != 0 || info->mute != 0 || silentVolume || silentSink});
    }

    std::function<void(QList<PlaybackStream>, bool)> m_deliver;
    QList<PlaybackStream> m_incoming;
    // The process of each client that names one, and the sinks that play nothing audible.
    std::map<uint32_t, qint64> m_incomingClients, m_clientProcesses;
    std::set<uint32_t> m_incomingSilentSinks, m_silentSinks;
};

PulseStreams::PulseStreams(const QString& serverAddress)
    : m_mainThread(std::make_unique<QObject>()), m_serverAddress(serverAddress.toUtf8())
{
    m_reconnect.setInterval(reconnectIntervalMs);
    QObject::connect(&m_reconnect, &QTimer::timeout, m_mainThread.get(), [this] {
        if (--m_reconnectsLeft <= 0)
            m_reconnect.stop();
        if (!m_connection)
            return;
        PulseConnection::Call call(*m_connection);
        m_connection->connectInBackground();
    });
}

PulseStreams::~PulseStreams()
{
    stop();
}

// The connection, and libpulse's thread with it, lives only while the streams are followed.
void PulseStreams::start(std::function<void()> changed)
{
    m_changed = std::move(changed);
    if (!m_connection) {
        QObject* receiver = m_mainThread.get();
        const quint64 generation = m_generation;
        // Runs on libpulse's thread. Posted lists die with the receiver, so none arrives
        // after destruction.
        m_listing = std::make_unique<Listing>(
            [this, receiver, generation](QList<PlaybackStream> streams, bool connected) {
                QMetaObject::invokeMethod(
                    receiver,
                    [this, generation, connected, streams = std::move(streams)] {
                        if (generation != m_generation)
                            return;
                        if (connected)
                            m_reconnect.stop();
                        else
                            reconnectSoon();
                        publish(streams);
                    },
                    Qt::QueuedConnection);
            });
        PulseConnection::Observer observer;
        observer.subscriptions =
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK);
        Listing* listing = m_listing.get();
        observer.ready = [listing](pa_context* context) { listing->request(context); };
        observer.event = [listing](pa_context* context, pa_subscription_event_type_t, uint32_t) {
            listing->request(context);
        };
        observer.lost = [listing] { listing->forget(); };
        // Nothing here waits for the server, so the bound of a waiting call never applies.
        m_connection = std::make_unique<PulseConnection>(m_serverAddress, 1000, std::move(observer));
    }
    PulseConnection::Call call(*m_connection);
    m_connection->connectInBackground();
}

void PulseStreams::stop()
{
    // Ends libpulse's thread before the listing it calls goes; lists still posted are stale.
    m_reconnect.stop();
    m_connection.reset();
    m_listing.reset();
    ++m_generation;
    m_changed = nullptr;
    m_streams.clear();
}

// A sound server that went away is usually restarted at once (an update, a crash); it is
// looked for a few times before the next start() looks again.
void PulseStreams::reconnectSoon()
{
    m_reconnectsLeft = reconnectAttempts;
    m_reconnect.start();
}

void PulseStreams::publish(QList<PlaybackStream> streams)
{
    if (streams == m_streams)
        return;
    m_streams = std::move(streams);
    if (m_changed)
        m_changed();
}

} // namespace stayvane
