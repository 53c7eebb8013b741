// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <functional>
#include <pulse/context.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

namespace stayvane {

// One libpulse context on its own threaded main loop. The server is never started on our
// behalf; a connection that ended is made again by the next request.
//
// Requests are made inside a Call, which holds the loop's lock and sets the deadline that
// every wait of the call ends at. The observer's functions run on libpulse's thread with
// the loop locked, and must not wait.
class PulseConnection
{
public:
    struct Observer
    {
        // Server events of these facilities are passed to `event` while connected.
        pa_subscription_mask_t subscriptions = PA_SUBSCRIPTION_MASK_NULL;
        std::function<void(pa_context*)> ready; // each time a connection is ready
        std::function<void(pa_context*, pa_subscription_event_type_t, uint32_t index)> event;
        // A connection that had been ready ended without our asking.
        std::function<void()> lost;
    };

    // An empty server address means libpulse's default ($PULSE_SERVER, client.conf, the
    // user's runtime directory).
    PulseConnection(QByteArray server, int timeoutMs, Observer observer);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    class Call
    {
    public:
        explicit Call(PulseConnection& connection);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        PulseConnection& m_connection;
    };

    // Within a Call: connects when there is no working connection and waits until it is
    // ready; 0 or a negative errno-style status.
    int ready();
    // Within a Call: starts connecting when there is no working connection, without
    // waiting; the observer hears when it is ready. A status as ready() gives it.
    int connectInBackground();
    // Within a Call: ends the connection (not reported as lost).
    void drop();

    // Within a Call: starts one request with start(context) and waits for its answer;
    // succeeded() tells an answer that reports an error apart from a good one. `what`
    // names the request in debug lines.
    template <typename Start, typename Succeeded> int run(const char* what, Start start, Succeeded succeeded)
    {
        if (const int status = ready(); status != 0)
            return status;
        pa_operation* operation = start(m_context);
        if (!operation)
            return failure(what);
        return settle(what, operation, succeeded);
    }

    // A request whose answer nobody waits for (made from the observer's functions too).
    static void release(pa_operation* operation);

private:
    // Waits for the operation's answer, then asks succeeded() about it.
    int settle(const char* what, pa_operation* operation, const std::function<bool()>& succeeded);
    int failure(const char* what);
    bool waitUntil(const std::function<bool()>& done);
    static void stateChanged(pa_context* context, void* userdata);
    static void subscriptionEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                                  void* userdata);

    QByteArray m_server;
    pa_usec_t m_timeout;
    Observer m_observer;
    bool m_wasReady = false;
    pa_usec_t m_deadline = 0;
    pa_threaded_mainloop* m_loop;
    pa_context* m_context = nullptr;
};

} // namespace stayvane
