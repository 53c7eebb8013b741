// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/PulseAudio.h"

#include "platform/log/Logger.h"

#include <QMetaObject>
#include <QObject>
#include <cctype>
#include <cerrno>
#include <optional>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <string>

namespace stayvane {
namespace {

const char* const combineSinkModule = "module-combine-sink";
const char* const nullSinkModule = "module-null-sink";

struct Sink
{
    std::string name;
    std::string description;
};

struct Module
{
    uint32_t index = 0;
    std::string name;
    std::string argument;
};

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

// Sink names end up inside module arguments, where quotes, backslashes, white space,
// commas and '=' would change what the module is asked to do.
bool isPlainModuleValue(const std::string& value)
{
    if (value.empty())
        return false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '\'' || c == '"' || c == '\\' || c == ',' || c == '=')
            return false;
    }
    return true;
}

// Text that can sit inside single quotes of a property list inside double quotes.
bool isQuotableText(const std::string& value)
{
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\'' || c == '"' || c == '\\')
            return false;
    }
    return true;
}

// The value of key in a module argument string, parsed like PulseAudio's modargs:
// white-space separated key=value pairs, values optionally in single or double quotes,
// a backslash escaping the next character.
std::optional<std::string> moduleArgument(const std::string& arguments, const std::string& key)
{
    size_t i = 0;
    const size_t n = arguments.size();
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(arguments[i])))
            ++i;
        const size_t keyStart = i;
        while (i < n && arguments[i] != '=' && !std::isspace(static_cast<unsigned char>(arguments[i])))
            ++i;
        const std::string name = arguments.substr(keyStart, i - keyStart);
        if (i >= n || arguments[i] != '=')
            continue;
        ++i;
        std::string value;
        char quote = 0;
        if (i < n && (arguments[i] == '\'' || arguments[i] == '"'))
            quote = arguments[i++];
        while (i < n) {
            const char c = arguments[i];
            if (c == '\\' && i + 1 < n) {
                value += arguments[i + 1];
                i += 2;
                continue;
            }
            if (quote ? c == quote : std::isspace(static_cast<unsigned char>(c)) != 0)
                break;
            value += c;
            ++i;
        }
        if (quote && i < n)
            ++i;
        if (name == key)
            return value;
    }
    return std::nullopt;
}

uint32_t identifierOf(const std::string& sinkName)
{
    return audioDeviceIdentifier(sinkName);
}

} // namespace

// One libpulse context on its own threaded main loop. Every method is called with the
// loop locked (see Call) and waits at most until the call's deadline.
class PulseAudio::Connection
{
public:
    // report is called on libpulse's thread.
    Connection(QByteArray server, int timeoutMs, std::function<void(AudioServerEvent)> report)
        : m_server(std::move(server)), m_timeout(static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC),
          m_report(std::move(report)), m_loop(pa_threaded_mainloop_new())
    {
        if (m_loop && pa_threaded_mainloop_start(m_loop) < 0) {
            pa_threaded_mainloop_free(m_loop);
            m_loop = nullptr;
        }
    }

    ~Connection()
    {
        if (!m_loop)
            return;
        pa_threaded_mainloop_lock(m_loop);
        drop();
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Holds the loop's lock and the deadline of one platform call.
    class Call
    {
    public:
        explicit Call(Connection& connection) : m_connection(connection)
        {
            if (m_connection.m_loop)
                pa_threaded_mainloop_lock(m_connection.m_loop);
            m_connection.m_deadline = pa_rtclock_now() + m_connection.m_timeout;
        }
        ~Call()
        {
            if (m_connection.m_loop)
                pa_threaded_mainloop_unlock(m_connection.m_loop);
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Connection& m_connection;
    };

    int sinks(std::vector<Sink>& result)
    {
        struct Reply
        {
            std::vector<Sink>* sinks;
            bool failed = false;
        } reply{&result};
        result.clear();
        return run(
            "listing sinks",
            [&] {
                return pa_context_get_sink_info_list(
                    m_context,
                    [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                        auto* r = static_cast<Reply*>(userdata);
                        if (eol < 0)
                            r->failed = true;
                        else if (eol == 0 && info && info->name)
                            r->sinks->push_back({info->name, info->description ? info->description : ""});
                    },
                    &reply);
            },
            [&] { return !reply.failed; });
    }

    int defaultSinkName(std::string& result)
    {
        struct Reply
        {
            std::string* name;
            bool answered = false;
        } reply{&result};
        result.clear();
        return run(
            "reading the server information",
            [&] {
                return pa_context_get_server_info(
                    m_context,
                    [](pa_context*, const pa_server_info* info, void* userdata) {
                        auto* r = static_cast<Reply*>(userdata);
                        if (!info)
                            return;
                        r->answered = true;
                        if (info->default_sink_name)
                            *r->name = info->default_sink_name;
                    },
                    &reply);
            },
            [&] { return reply.answered; });
    }

    int setDefaultSink(const std::string& name)
    {
        int success = 0;
        return run(
            "setting the default sink",
            [&] { return pa_context_set_default_sink(m_context, name.c_str(), storeSuccess, &success); },
            [&] { return success != 0; });
    }

    int loadModule(const char* name, const std::string& arguments, uint32_t& index)
    {
        index = PA_INVALID_INDEX;
        return run(
            "loading a module",
            [&] {
                return pa_context_load_module(
                    m_context, name, arguments.c_str(),
                    [](pa_context*, uint32_t idx, void* userdata) {
                        *static_cast<uint32_t*>(userdata) = idx;
                    },
                    &index);
            },
            [&] { return index != PA_INVALID_INDEX; });
    }

    int modules(std::vector<Module>& result)
    {
        struct Reply
        {
            std::vector<Module>* modules;
            bool failed = false;
        } reply{&result};
        result.clear();
        return run(
            "listing modules",
            [&] {
                return pa_context_get_module_info_list(
                    m_context,
                    [](pa_context*, const pa_module_info* info, int eol, void* userdata) {
                        auto* r = static_cast<Reply*>(userdata);
                        if (eol < 0)
                            r->failed = true;
                        else if (eol == 0 && info && info->name)
                            r->modules->push_back(
                                {info->index, info->name, info->argument ? info->argument : ""});
                    },
                    &reply);
            },
            [&] { return !reply.failed; });
    }

    int unloadModule(uint32_t index)
    {
        int success = 0;
        return run(
            "unloading a module",
            [&] { return pa_context_unload_module(m_context, index, storeSuccess, &success); },
            [&] { return success != 0; });
    }

private:
    static void storeSuccess(pa_context*, int success, void* userdata)
    {
        *static_cast<int*>(userdata) = success;
    }
    // Runs on the loop's thread with the loop locked.
    static void stateChanged(pa_context* context, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        pa_threaded_mainloop_signal(self->m_loop, 0);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY && !self->m_wasReady) {
            self->m_wasReady = true;
            pa_context_set_subscribe_callback(context, sinkEvent, self);
            if (pa_operation* operation =
                    pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
                pa_operation_unref(operation);
        } else if (!PA_CONTEXT_IS_GOOD(state) && self->m_wasReady) {
            self->m_wasReady = false;
            self->m_report(AudioServerEvent::serverLost);
        }
    }
    static void sinkEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* userdata)
    {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK &&
            (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
            static_cast<Connection*>(userdata)->m_report(AudioServerEvent::deviceRemoved);
    }
    static void signalLoopOnOperation(pa_operation*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }

    // Starts one request and waits for its answer; succeeded() tells an answer that
    // reports an error apart from a good one.
    template <typename Start, typename Succeeded> int run(const char* what, Start start, Succeeded succeeded)
    {
        if (const int status = ready(); status != 0)
            return status;
        pa_operation* operation = start();
        if (!operation)
            return failure(what);
        pa_operation_set_state_callback(operation, signalLoopOnOperation, m_loop);
        const bool finished =
            waitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!finished) {
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
            debug(QStringLiteral("no answer in time while %1").arg(QLatin1String(what)));
            // A server that stopped answering gets a fresh connection on the next call.
            drop();
            return -ETIMEDOUT;
        }
        const bool cancelled = pa_operation_get_state(operation) == PA_OPERATION_CANCELLED;
        pa_operation_unref(operation);
        if (cancelled || !succeeded())
            return failure(what);
        return 0;
    }

    int failure(const char* what)
    {
        const int error = m_context ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
        debug(
            QStringLiteral("%1 failed: %2").arg(QLatin1String(what), QString::fromUtf8(pa_strerror(error))));
        if (m_context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            drop();
        return error == PA_OK ? -EIO : statusOf(error);
    }

    // Connects when there is no working connection; returns 0 once the context is ready.
    int ready()
    {
        if (!m_loop)
            return -EIO;
        if (m_context) {
            const pa_context_state_t state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return 0;
            if (!PA_CONTEXT_IS_GOOD(state))
                drop();
        }
        if (!m_context) {
            m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Stayvane");
            if (!m_context)
                return -EIO;
            pa_context_set_state_callback(m_context, stateChanged, this);
            if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                                   PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
                return failure("connecting");
        }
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

    // Waits on the loop until done() holds or the call's deadline passes.
    template <typename Done> bool waitUntil(Done done)
    {
        if (done())
            return true;
        struct Deadline
        {
            pa_threaded_mainloop* loop;
            bool passed = false;
        } deadline{m_loop};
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
        while (!done() && !deadline.passed)
            pa_threaded_mainloop_wait(m_loop);
        pa_threaded_mainloop_get_api(m_loop)->time_free(timer);
        return done();
    }

    void drop()
    {
        if (!m_context)
            return;
        // Our own disconnection is not an event.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        m_wasReady = false;
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    QByteArray m_server;
    pa_usec_t m_timeout;
    std::function<void(AudioServerEvent)> m_report;
    bool m_wasReady = false;
    pa_usec_t m_deadline = 0;
    pa_threaded_mainloop* m_loop;
    pa_context* m_context = nullptr;
};

namespace {

int findSink(PulseAudio::Connection& connection, uint32_t device, Sink& found)
{
    std::vector<Sink> sinks;
    if (const int status = connection.sinks(sinks); status != 0)
        return status;
    for (Sink& sink : sinks) {
        if (identifierOf(sink.name) == device) {
            found = std::move(sink);
            return 0;
        }
    }
    return -ENOENT;
}

// The modules of this kind whose sink_name satisfies matches().
template <typename Matches>
int findSinkModules(PulseAudio::Connection& connection, const char* kind, Matches matches,
                    std::vector<uint32_t>& indexes)
{
    std::vector<Module> modules;
    if (const int status = connection.modules(modules); status != 0)
        return status;
    indexes.clear();
    for (const Module& module : modules) {
        if (module.name != kind)
            continue;
        const auto sinkName = moduleArgument(module.argument, "sink_name");
        if (sinkName && matches(*sinkName))
            indexes.push_back(module.index);
    }
    return 0;
}

// Unloads the modules of this kind whose sink_name satisfies matches(); unloaded counts
// them. Stops at the first module the server refuses to unload.
template <typename Matches>
int unloadSinkModules(PulseAudio::Connection& connection, const char* kind, Matches matches, int& unloaded)
{
    unloaded = 0;
    std::vector<uint32_t> modules;
    if (const int status = findSinkModules(connection, kind, matches, modules); status != 0)
        return status;
    for (const uint32_t module : modules) {
        if (const int status = connection.unloadModule(module); status != 0)
            return status;
        ++unloaded;
    }
    return 0;
}

} // namespace

PulseAudio::PulseAudio(const QString& serverAddress, int timeoutMs)
    : m_mainThread(std::make_unique<QObject>())
{
    QObject* receiver = m_mainThread.get();
    auto* handler = &m_eventHandler;
    // Posted events die with the receiver, so none arrives after destruction.
    m_connection = std::make_unique<Connection>(serverAddress.toUtf8(), timeoutMs,
                                                [receiver, handler](AudioServerEvent event) {
                                                    QMetaObject::invokeMethod(
                                                        receiver,
                                                        [handler, event] {
                                                            if (*handler)
                                                                (*handler)(event);
                                                        },
                                                        Qt::QueuedConnection);
                                                });
}

PulseAudio::~PulseAudio() = default;

void PulseAudio::setServerEventHandler(std::function<void(AudioServerEvent)> handler)
{
    m_eventHandler = std::move(handler);
}

int PulseAudio::deviceList(std::vector<uint32_t>& devices)
{
    Connection::Call call(*m_connection);
    std::vector<Sink> sinks;
    devices.clear();
    if (const int status = m_connection->sinks(sinks); status != 0)
        return status;
    for (const Sink& sink : sinks)
        devices.push_back(identifierOf(sink.name));
    return 0;
}

int PulseAudio::deviceName(uint32_t device, QByteArray& name)
{
    Connection::Call call(*m_connection);
    Sink sink;
    if (const int status = findSink(*m_connection, device, sink); status != 0)
        return status;
    name = QByteArray::fromStdString(sink.description);
    if (name.size() < deviceNameCapacity)
        name.append('\0');
    else
        name.truncate(deviceNameCapacity);
    return 0;
}

int PulseAudio::deviceUID(uint32_t device, std::optional<QString>& uid)
{
    Connection::Call call(*m_connection);
    Sink sink;
    uid.reset();
    if (const int status = findSink(*m_connection, device, sink); status != 0)
        return status;
    uid = QString::fromStdString(sink.name);
    return 0;
}

int PulseAudio::defaultOutputDevice(uint32_t& device)
{
    Connection::Call call(*m_connection);
    std::string name;
    if (const int status = m_connection->defaultSinkName(name); status != 0)
        return status;
    if (name.empty())
        return -ENOENT;
    device = identifierOf(name);
    return 0;
}

int PulseAudio::setDefaultOutputDevice(uint32_t device)
{
    Connection::Call call(*m_connection);
    Sink sink;
    if (const int status = findSink(*m_connection, device, sink); status != 0)
        return status;
    return m_connection->setDefaultSink(sink.name);
}

int PulseAudio::createAggregateDevice(const AggregateDeviceDescription& description, uint32_t& device)
{
    const std::string uid = description.uid.toStdString();
    const std::string name = description.name.toStdString();
    std::string slaves;
    for (const QString& subDevice : description.subDeviceUIDs) {
        const std::string sinkName = subDevice.toStdString();
        if (!isPlainModuleValue(sinkName)) {
            debug(QStringLiteral("refusing a sub-device name unfit for module arguments"));
            return -EINVAL;
        }
        slaves += (slaves.empty() ? "" : ",") + sinkName;
    }
    if (!isPlainModuleValue(uid) || !isQuotableText(name) || slaves.empty())
        return -EINVAL;

    // The sub-devices in their given order; module-combine-sink has no explicit clock
    // source, so the first one stands for it.
    const std::string arguments =
        "sink_name=" + uid + " slaves=" + slaves + " sink_properties=\"device.description='" + name + "'\"";
    Connection::Call call(*m_connection);
    uint32_t module = PA_INVALID_INDEX;
    if (const int status = m_connection->loadModule(combineSinkModule, arguments, module); status != 0)
        return status;
    device = identifierOf(uid);
    return 0;
}

int PulseAudio::destroyAggregateDevice(uint32_t device)
{
    Connection::Call call(*m_connection);
    int unloaded = 0;
    const int status = unloadSinkModules(
        *m_connection, combineSinkModule,
        [device](const std::string& sinkName) { return identifierOf(sinkName) == device; }, unloaded);
    return status != 0 ? status : unloaded == 0 ? -ENOENT : 0;
}

int PulseAudio::destroyLeftoverAggregateDevice(const QString& uid, bool& removed)
{
    Connection::Call call(*m_connection);
    const std::string wanted = uid.toStdString();
    int unloaded = 0;
    const int status = unloadSinkModules(
        *m_connection, combineSinkModule,
        [&wanted](const std::string& sinkName) { return sinkName == wanted; }, unloaded);
    removed = unloaded > 0;
    return status;
}

int PulseAudio::createCaptureSink(const QString& uid, const QString& description, uint32_t& device)
{
    const std::string name = uid.toStdString();
    const std::string text = description.toStdString();
    if (!isPlainModuleValue(name) || !isQuotableText(text))
        return -EINVAL;
    const std::string arguments =
        "sink_name=" + name + " sink_properties=\"device.description='" + text + "'\"";
    Connection::Call call(*m_connection);
    uint32_t module = PA_INVALID_INDEX;
    if (const int status = m_connection->loadModule(nullSinkModule, arguments, module); status != 0)
        return status;
    device = identifierOf(name);
    return 0;
}

int PulseAudio::destroyCaptureSink(const QString& uid)
{
    Connection::Call call(*m_connection);
    const std::string wanted = uid.toStdString();
    int unloaded = 0;
    const int status = unloadSinkModules(
        *m_connection, nullSinkModule, [&wanted](const std::string& sinkName) { return sinkName == wanted; },
        unloaded);
    return status != 0 ? status : unloaded == 0 ? -ENOENT : 0;
}

} // namespace stayvane
