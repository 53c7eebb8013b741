// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/PulseConnection.h"

#include "platform/log/Logger.h"

#include <QString>
#include <cerrno>
#include <pulse/error.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace stayvane {
namespace {

// Keeps one libpulse context on a threaded main loop and turns its asynchronous operations into
// calls that block until a deadline. A Call locks the loop and sets the deadline; ready() then
// connects if needed and settle() waits for an operation, both through waitUntil(). Errors
// reported by libpulse pass through failure() to this mapping onto negative errno values. A
// context that broke or stopped answering is dropped, and a later call builds a new one. State and
// subscription callbacks run on the loop's thread and feed the observer.
int statusOf(int paError)
{
    switch (paError) {
    case PA_ERR_NOENTITY:
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
        return -ENOENT;
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return -EACCES;
    case PA_ERR_TIMEOUT:
        return -ETIMEDOUT;
    case PA_ERR_NOTSUPPORTED:
    case PA_ERR_NOTIMPLEMENTED:
        return -ENOTSUP;
    default:
        return -EIO;
    }
}

void debug(const QString& message)
{
    Logger::shared().debug(QStringLiteral("PulseAudio: ") + message);
}

// Wakes waitUntil(), which then looks at the operation's state again.
void signalLoopOnOperation(pa_operation*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

PulseConnection::PulseConnection(QByteArray server, int timeoutMs, Observer observer)
    : m_server(std::move(server)), m_timeout(static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC),
      m_observer(std::move(observer)), m_loop(pa_threaded_mainloop_new())
{
    if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
        pa_threaded_mainloop_free(m_loop);
        // A null loop marks the connection as unusable: connecting then fails with -EIO, and Call
        // skips the locking.
        m_loop = nullptr;
    }
}

PulseConnection::~PulseConnection()
{
    if (!m_loop)
        return;
    pa_threaded_mainloop_lock(m_loop);
    drop();
    pa_threaded_mainloop_unlock(m_loop);
    // Stopping waits for the loop's thread to end, and that thread may need the lock, so the lock
    // must be released first.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

PulseConnection::Call::Call(PulseConnection& connection) : m_connection(connection)
{
    if (!m_connection.m_loop)
        return;
    pa_threaded_mainloop_lock(m_connection.m_loop);
    m_connection.m_deadline = pa_rtclock_now() + m_connection.m_timeout;
}

PulseConnection::Call::~Call()
{
    if (m_connection.m_loop)
        pa_threaded_mainloop_unlock(m_connection.m_loop);
}

// Gives up only our reference; a request still under way carries on.
void PulseConnection::release(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

// Runs on the loop's thread with the loop locked.
void PulseConnection::stateChanged(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    pa_threaded_mainloop_signal(self->m_loop, 0);
    const pa_context_state_t state = pa_context_get_state(context);
    // m_wasReady pairs the reports: lost follows only after ready, so a failed connection attempt
    // is not reported as a lost server.
    if (state == PA_CONTEXT_READY && !self->m_wasReady) {
        self->m_wasReady = true;
        if (self->m_observer.subscriptions != PA_SUBSCRIPTION_MASK_NULL) {
            pa_context_set_subscribe_callback(context, subscriptionEvent, self);
            // The reply is not awaited, since this is the loop's own thread and blocking it would
            // keep the reply from arriving.
            release(pa_context_subscribe(context, self->m_observer.subscriptions, nullptr, nullptr));
        }
        if (self->m_observer.ready)
            self->m_observer.ready(context);
    } else if (!PA_CONTEXT_IS_GOOD(state) && self->m_wasReady) {
        self->m_wasReady = false;
        if (self->m_observer.lost)
            self->m_observer.lost();
    }
}

void PulseConnection::subscriptionEvent(pa_context* context, pa_subscription_event_type_t type,
                                        uint32_t index, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    if (self->m_observer.event)
        self->m_observer.event(context, type, index);
}

int PulseConnection::settle(const char* what, pa_operation* operation, const std::function<bool()>& succeeded)
{
    pa_operation_set_state_callback(operation, signalLoopOnOperation, m_loop);
    const bool finished =
        waitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    if (!finished) {
        // Cancelling keeps the reply callback from running later, when the variables it writes to
        // may be gone.
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
        debug(QStringLiteral("no answer in time while %1").arg(QLatin1String(what)));
        // A server that stopped answering gets a fresh connection on the next call.
        drop();
        return -ETIMEDOUT;
    }
    // Read before the unref, which may free the operation. An operation is cancelled, for example,
    // when its context breaks.
    const bool cancelled = pa_operation_get_state(operation) == PA_OPERATION_CANCELLED;
    pa_operation_unref(operation);
    if (cancelled || !succeeded())
        return failure(what);
    return 0;
}

int PulseConnection::failure(const char* what)
{
    // Read first, because drop() releases the context that holds the error.
    const int error = m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
    debug(QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(pa_strerror(error))));
    // A refused request on a working context keeps the connection; only a broken context is
    // dropped.
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        drop();
    // A request can fail with no error recorded in the context; -EIO keeps that from being
    // returned as 0, which means success.
    return error == PA_OK ? -EIO : statusOf(error);
}

// Returns 0 as soon as a connection is under way; ready() does the waiting.
int PulseConnection::connectInBackground()
{
    if (!m_loop)
        return -EIO;
    if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        drop();
    if (m_context)
        return 0;
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Stayvane");
    if (!m_context)
        return -EIO;
    // Set before connecting, so that no state change is missed.
    pa_context_set_state_callback(m_context, stateChanged, this);
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return failure("connecting");
    return 0;
}

int PulseConnection::ready()
{
    if (!m_loop)
        return -EIO;
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return 0;
    if (const int status = connectInBackground(); status != 0)
        return status;
    // The states in between, such as authorizing, count as good, so the wait ends only at ready or
    // at a broken context.
    const bool settled = waitUntil([&] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled) {
        debug(QStringLiteral("no answer in time while connecting"));
        drop();
        return -ETIMEDOUT;
    }
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return failure("connecting");
    return 0;
}

// Needs the loop locked and a context in place, as the timer is created on it.
bool PulseConnection::waitUntil(const std::function<bool()>& done)
{
    if (done())
        return true;
    struct Deadline
    {
        pa_threaded_mainloop* loop;
        bool passed = false;
    } deadline{m_loop};
    // pa_threaded_mainloop_wait() has no time limit of its own, so this timer wakes it at the
    // deadline.
    pa_time_event* timer = pa_context_rttime_new(
        m_context, m_deadline,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* d = static_cast<Deadline*>(userdata);
            d->passed = true;
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        &deadline);
    if (!timer)
        return false;
    // The wait releases the lock while it sleeps, which lets callbacks run. Other signals can wake
    // it too, so both conditions are tested again each time.
    while (!done() && !deadline.passed)
        pa_threaded_mainloop_wait(m_loop);
    // The timer points at the local deadline and must be gone before this function returns. The
    // last done() accepts a result that came in together with the deadline.
    pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
    return done();
}

void PulseConnection::drop()
{
    if (!m_context)
        return;
    // Our own disconnection is not an event.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    // The next context starts as not yet ready, so it subscribes and reports ready again.
    m_wasReady = false;
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

} // namespace stayvane
