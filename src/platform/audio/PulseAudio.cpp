// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/PulseAudio.h"

#include "platform/audio/PulseConnection.h"
#include "platform/log/Logger.h"

#include <QMetaObject>
#include <QObject>
#include <cctype>
#include <cerrno>
#include <optional>
#include <pulse/introspect.h>
#include <string>
#include <type_traits>

namespace stayvane {
namespace {

// Implements output devices, aggregates and capture sinks with blocking requests to a PulseAudio
// server. Each method that talks to the server opens a PulseConnection::Call, which holds the loop
// lock and sets one deadline, then runs helpers that send one request each and collect the reply
// in a callback. No device is cached: an identifier is matched by listing and hashing sink names
// again, and a created device is found through the sink_name in its module's arguments. Server
// events travel the other way, from libpulse's thread through a queued Qt call to the handler.
const char* const combineSinkModule = "module-combine-sink";
const char* const nullSinkModule = "module-null-sink";

// Copies of the strings in pa_sink_info, which are valid only while the list callback runs.
struct Sink
{
    std::string name;
    std::string description;
};

// The index is what unloading needs; the argument is the raw string from which sink_name is read
// back.
struct Module
{
    uint32_t index = 0;
    std::string name;
    std::string argument;
};

// Sink names end up inside module arguments, where quotes, backslashes, white space,
// commas and '=' would change what the module is asked to do.
bool isPlainModuleValue(const std::string& value)
{
    // An empty value would leave an argument such as sink_name= with nothing after it.
    if (value.empty())
        return false;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // What passes is printable ASCII from 0x21 to 0x7e, less the five characters named here.
        // One accented letter makes the whole name fail, as its UTF-8 bytes are 0x80 or higher.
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
        // Spaces, commas and '=' may stay, since the quotes protect them. The cast to unsigned
        // matters here: where char is signed, a UTF-8 byte such as 0xc3 would be negative, count
        // as below 0x20 and be refused.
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
    // With the arguments "sink_name=x slaves=a,b" and the key slaves, the first pass reads
    // sink_name and x and goes on, and the second returns a,b.
    size_t i = 0;
    const size_t n = arguments.size();
    while (i < n) {
        while (i < n && std::isspace(static_cast<unsigned char>(arguments[i])))
            ++i;
        const size_t keyStart = i;
        while (i < n && arguments[i] != '=' && !std::isspace(static_cast<unsigned char>(arguments[i])))
            ++i;
        const std::string name = arguments.substr(keyStart, i - keyStart);
        // A word without '=' is skipped, and trailing white space ends up here too with i at the
        // end. The loop still advances, because the next pass starts by skipping the white space
        // that stopped this one.
        if (i >= n || arguments[i] != '=')
            continue;
        ++i;
        std::string value;
        char quote = 0;
        if (i < n && (arguments[i] == '\'' || arguments[i] == '"'))
            quote = arguments[i++];
        while (i < n) {
            const char c = arguments[i];
            // The escaped character is taken as it is, even a quote or a space. A lone backslash
            // at the very end has nothing to escape and is kept as an ordinary character.
            if (c == '\\' && i + 1 < n) {
                value += arguments[i + 1];
                i += 2;
                continue;
            }
            // A quoted value ends only at the kind of quote that opened it. So
            // sink_properties="device.description='My sink'" is read as one value, inner quotes
            // included, and text inside it is not mistaken for another key.
            if (quote ? c == quote : std::isspace(static_cast<unsigned char>(c)) != 0)
                break;
            value += c;
            ++i;
        }
        // Steps over the closing quote. A value whose quote is never closed runs to the end of the
        // string and still counts.
        if (quote && i < n)
            ++i;
        // The first pair with this key wins. The comparison comes after the value is parsed, so
        // that i is past the pair either way.
        if (name == key)
            return value;
    }
    return std::nullopt;
}

// The identifier depends on the name alone, so it can be worked out for a sink that has not been
// listed.
uint32_t identifierOf(const std::string& sinkName)
{
    return audioDeviceIdentifier(sinkName);
}

// Runs one of libpulse's *_info_list calls (start) and keeps each named entry it lists,
// as entryOf makes it.
template <typename Info, typename Entry>
int listNamed(PulseConnection& connection, const char* what,
              pa_operation* (*start)(pa_context*, void (*)(pa_context*, const Info*, int, void*), void*),
              std::type_identity_t<Entry (*)(const Info&)> entryOf, std::vector<Entry>& result)
{
    struct Reply
    {
        std::vector<Entry>* entries;
        Entry (*entryOf)(const Info&);
        bool failed = false;
    } reply{&result, entryOf};
    result.clear();
    return connection.run(
        what,
        [&](pa_context* context) {
            return start(
                context,
                [](pa_context*, const Info* info, int eol, void* userdata) {
                    auto* r = static_cast<Reply*>(userdata);
                    if (eol < 0)
                        r->failed = true;
                    else if (eol == 0 && info && info->name)
                        r->entries->push_back(r->entryOf(*info));
                },
                &reply);
        },
        [&] { return !reply.failed; });
}

int listSinks(PulseConnection& connection, std::vector<Sink>& result)
{
    return listNamed(
        connection, "listing sinks", pa_context_get_sink_info_list,
        [](const pa_sink_info& info) {
            return Sink{info.name, info.description ? info.description : ""};
        },
        result);
}

// Success with an empty result means that the server answered but named no default sink; the
// answered flag keeps that apart from a failed request, where info is null.
int defaultSinkName(PulseConnection& connection, std::string& result)
{
    struct Reply
    {
        std::string* name;
        bool answered = false;
    } reply{&result};
    result.clear();
    return connection.run(
        "reading the server information",
        [&](pa_context* context) {
            return pa_context_get_server_info(
                context,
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

// Shared by the requests that answer with a plain success flag. Their int starts at 0, so a
// callback that never ran counts as a failure.
void storeSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<int*>(userdata) = success;
}

int setDefaultSink(PulseConnection& connection, const std::string& name)
{
    int success = 0;
    return connection.run(
        "setting the default sink",
        [&](pa_context* context) {
            return pa_context_set_default_sink(context, name.c_str(), storeSuccess, &success);
        },
        [&] { return success != 0; });
}

int loadModule(PulseConnection& connection, const char* name, const std::string& arguments, uint32_t& index)
{
    // libpulse also reports a failed load with this value, so the single test below covers both a
    // refusal and a reply that never came.
    index = PA_INVALID_INDEX;
    return connection.run(
        "loading a module",
        [&](pa_context* context) {
            return pa_context_load_module(
                context, name, arguments.c_str(),
                [](pa_context*, uint32_t idx, void* userdata) { *static_cast<uint32_t*>(userdata) = idx; },
                &index);
        },
        [&] { return index != PA_INVALID_INDEX; });
}

int listModules(PulseConnection& connection, std::vector<Module>& result)
{
    return listNamed(
        connection, "listing modules", pa_context_get_module_info_list,
        [](const pa_module_info& info) {
            return Module{info.index, info.name, info.argument ? info.argument : ""};
        },
        result);
}

// Loads a module of this kind that makes the one sink sinkName, which people see as
// description; extraArguments (each after a space) go between the two. device: the new
// sink's identifier.
int loadSinkModule(PulseConnection& connection, const char* kind, const std::string& sinkName,
                   const std::string& extraArguments, const std::string& description, uint32_t& device)
{
    const std::string arguments = "sink_name=" + sinkName + extraArguments +
                                  " sink_properties=\"device.description='" + description + "'\"";
    uint32_t module = PA_INVALID_INDEX;
    if (const int status = loadModule(connection, kind, arguments, module); status != 0)
        return status;
    device = identifierOf(sinkName);
    return 0;
}

int unloadModule(PulseConnection& connection, uint32_t index)
{
    int success = 0;
    return connection.run(
        "unloading a module",
        [&](pa_context* context) { return pa_context_unload_module(context, index, storeSuccess, &success); },
        [&] { return success != 0; });
}

// Lists the sinks afresh each time, so the identifier of a sink that has gone gives -ENOENT. found
// is written only on success.
int findSink(PulseConnection& connection, uint32_t device, Sink& found)
{
    std::vector<Sink> sinks;
    if (const int status = listSinks(connection, sinks); status != 0)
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
int findSinkModules(PulseConnection& connection, const char* kind, Matches matches,
                    std::vector<uint32_t>& indexes)
{
    std::vector<Module> modules;
    if (const int status = listModules(connection, modules); status != 0)
        return status;
    indexes.clear();
    for (const Module& module : modules) {
        if (module.name != kind)
            continue;
        const auto sinkName = moduleArgument(module.argument, "sink_name");
        // A module whose arguments carry no sink_name is passed over, whatever matches() would
        // say.
        if (sinkName && matches(*sinkName))
            indexes.push_back(module.index);
    }
    return 0;
}

// Unloads the modules of this kind whose sink_name satisfies matches(); unloaded counts
// them. Stops at the first module the server refuses to unload.
template <typename Matches>
int unloadSinkModules(PulseConnection& connection, const char* kind, Matches matches, int& unloaded)
{
    // Set before anything can fail, so the count is valid for every return. On a refusal halfway,
    // the modules already unloaded stay unloaded and are counted.
    unloaded = 0;
    std::vector<uint32_t> modules;
    if (const int status = findSinkModules(connection, kind, matches, modules); status != 0)
        return status;
    for (const uint32_t module : modules) {
        if (const int status = unloadModule(connection, module); status != 0)
            return status;
        ++unloaded;
    }
    return 0;
}

// Unloads the modules of this kind that made the sink named sinkName.
int unloadSinkModulesNamed(PulseConnection& connection, const char* kind, const QString& sinkName,
                           int& unloaded)
{
    const std::string wanted = sinkName.toStdString();
    return unloadSinkModules(
        connection, kind, [&wanted](const std::string& name) { return name == wanted; }, unloaded);
}

} // namespace

PulseAudio::PulseAudio(const QString& serverAddress, int timeoutMs)
    : m_mainThread(std::make_unique<QObject>()), m_serverAddress(serverAddress.toUtf8()),
      m_timeoutMs(timeoutMs)
{}

PulseConnection& PulseAudio::connection()
{
    if (m_connection)
        return *m_connection;
    QObject* receiver = m_mainThread.get();
    auto* handler = &m_eventHandler;
    // Posted events die with the receiver, so none arrives after destruction.
    const auto report = [receiver, handler](AudioServerEvent event) {
        QMetaObject::invokeMethod(
            receiver,
            [handler, event] {
                if (*handler)
                    (*handler)(event);
            },
            Qt::QueuedConnection);
    };
    PulseConnection::Observer observer;
    observer.subscriptions = PA_SUBSCRIPTION_MASK_SINK;
    observer.event = [report](pa_context*, pa_subscription_event_type_t type, uint32_t) {
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK)
            return;
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE)
            report(AudioServerEvent::deviceRemoved);
        else if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
            report(AudioServerEvent::deviceAdded);
    };
    observer.lost = [report] { report(AudioServerEvent::serverLost); };
    m_connection = std::make_unique<PulseConnection>(m_serverAddress, m_timeoutMs, std::move(observer));
    return *m_connection;
}

// Defined here because PulseConnection is only forward-declared in the header. The connection is
// destroyed first, which stops libpulse's thread before the handler and the receiver go away.
PulseAudio::~PulseAudio() = default;

void PulseAudio::setServerEventHandler(std::function<void(AudioServerEvent)> handler)
{
    // An event already queued goes to whichever handler is set when it is delivered, and is
    // discarded if that one is empty.
    m_eventHandler = std::move(handler);
}

int PulseAudio::deviceList(std::vector<uint32_t>& devices)
{
    PulseConnection::Call call(connection());
    std::vector<Sink> sinks;
    devices.clear();
    if (const int status = listSinks(*m_connection, sinks); status != 0)
        return status;
    for (const Sink& sink : sinks)
        devices.push_back(identifierOf(sink.name));
    return 0;
}

int PulseAudio::deviceName(uint32_t device, QByteArray& name)
{
    PulseConnection::Call call(connection());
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
    PulseConnection::Call call(connection());
    Sink sink;
    uid.reset();
    if (const int status = findSink(*m_connection, device, sink); status != 0)
        return status;
    uid = QString::fromStdString(sink.name);
    return 0;
}

int PulseAudio::defaultOutputDevice(uint32_t& device)
{
    PulseConnection::Call call(connection());
    std::string name;
    if (const int status = defaultSinkName(*m_connection, name); status != 0)
        return status;
    if (name.empty())
        return -ENOENT;
    device = identifierOf(name);
    return 0;
}

int PulseAudio::setDefaultOutputDevice(uint32_t device)
{
    PulseConnection::Call call(connection());
    Sink sink;
    if (const int status = findSink(*m_connection, device, sink); status != 0)
        return status;
    return setDefaultSink(*m_connection, sink.name);
}

int PulseAudio::createAggregateDevice(const AggregateDeviceDescription& description, uint32_t& device)
{
    const std::string uid = description.uid.toStdString();
    const std::string name = description.name.toStdString();
    std::string slaves;
    for (const QString& subDevice : description.subDeviceUIDs) {
        const std::string sinkName = subDevice.toStdString();
        if (!isPlainModuleValue(sinkName)) {
            Logger::shared().debug(
                QStringLiteral("PulseAudio: refusing a sub-device name unfit for module arguments"));
            return -EINVAL;
        }
        slaves += (slaves.empty() ? "" : ",") + sinkName;
    }
    if (!isPlainModuleValue(uid) || !isQuotableText(name) || slaves.empty())
        return -EINVAL;

    // The sub-devices in their given order; module-combine-sink has no explicit clock
    // source, so the first one stands for it.
    PulseConnection::Call call(connection());
    return loadSinkModule(*m_connection, combineSinkModule, uid, " slaves=" + slaves, name, device);
}

int PulseAudio::destroyAggregateDevice(uint32_t device)
{
    PulseConnection::Call call(connection());
    int unloaded = 0;
    const int status = unloadSinkModules(
        *m_connection, combineSinkModule,
        [device](const std::string& sinkName) { return identifierOf(sinkName) == device; }, unloaded);
    return status != 0 ? status : unloaded == 0 ? -ENOENT : 0;
}

int PulseAudio::destroyLeftoverAggregateDevice(const QString& uid, bool& removed)
{
    PulseConnection::Call call(connection());
    int unloaded = 0;
    const int status = unloadSinkModulesNamed(*m_connection, combineSinkModule, uid, unloaded);
    removed = unloaded > 0;
    return status;
}

int PulseAudio::createCaptureSink(const QString& uid, const QString& description, uint32_t& device)
{
    const std::string name = uid.toStdString();
    const std::string text = description.toStdString();
    if (!isPlainModuleValue(name) || !isQuotableText(text))
        return -EINVAL;
    PulseConnection::Call call(connection());
    return loadSinkModule(*m_connection, nullSinkModule, name, {}, text, device);
}

int PulseAudio::destroyCaptureSink(const QString& uid)
{
    PulseConnection::Call call(connection());
    int unloaded = 0;
    const int status = unloadSinkModulesNamed(*m_connection, nullSinkModule, uid, unloaded);
    return status != 0 ? status : unloaded == 0 ? -ENOENT : 0;
}

} // namespace stayvane
