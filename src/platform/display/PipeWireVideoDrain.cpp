// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/PipeWireVideoDrain.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace stayvane {
namespace {

constexpr double rateWhenUnspecified = 60;
constexpr int rateDenominator = 1000;

void initialisePipeWire()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

struct PipeWireVideoDrain::State
{
    Format format;
    Handlers handlers;
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook streamListener{};
    // Also the context of the handlers' deferred calls: they die with it.
    std::unique_ptr<QSocketNotifier> notifier;
    bool streaming = false;
    bool ended = false;

    // Handlers run a turn later, outside PipeWire's dispatch, so they may drop the drain.
    void reportStreaming()
    {
        if (streaming || ended)
            return;
        streaming = true;
        QTimer::singleShot(0, notifier.get(), [this] {
            if (handlers.streaming)
                handlers.streaming();
        });
    }

    void reportEnd(const QString& why)
    {
        if (ended)
            return;
        ended = true;
        QTimer::singleShot(0, notifier.get(), [this, why] {
            if (handlers.ended)
                handlers.ended(why);
        });
    }

    void dispatch()
    {
        pw_loop_enter(loop);
        pw_loop_iterate(loop, 0);
        pw_loop_leave(loop);
    }

    static void onCoreError(void* data, uint32_t id, int, int result, const char* message)
    {
        if (id != PW_ID_CORE)
            return;
        static_cast<State*>(data)->reportEnd(
            QStringLiteral("PipeWire: %1 (%2)")
                .arg(QString::fromUtf8(message), QString::fromUtf8(strerror(-result))));
    }

    static void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
    {
        auto* self = static_cast<State*>(data);
        switch (state) {
        case PW_STREAM_STATE_STREAMING:
            self->reportStreaming();
            break;
        case PW_STREAM_STATE_ERROR:
            self->reportEnd(QStringLiteral("stream error: ") + QString::fromUtf8(error ? error : "unknown"));
            break;
        case PW_STREAM_STATE_UNCONNECTED:
            self->reportEnd(QStringLiteral("the stream was closed"));
            break;
        default:
            break;
        }
    }

    // Frames are handed back unread: nothing maps or copies them.
    static void onProcess(void* data)
    {
        auto* self = static_cast<State*>(data);
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(self->stream))
            pw_stream_queue_buffer(self->stream, buffer);
    }

    static constexpr pw_core_events coreEvents = [] {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = onCoreError;
        return events;
    }();
    static constexpr pw_stream_events streamEvents = [] {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = onStateChanged;
        events.process = onProcess;
        return events;
    }();
};

PipeWireVideoDrain::PipeWireVideoDrain(Format format, Handlers handlers) : m_state(std::make_unique<State>())
{
    m_state->format = format;
    m_state->handlers = std::move(handlers);
}

PipeWireVideoDrain::~PipeWireVideoDrain()
{
    State& s = *m_state;
    s.notifier.reset();
    if (s.stream) {
        spa_hook_remove(&s.streamListener);
        pw_stream_destroy(s.stream);
    }
    if (s.core) {
        spa_hook_remove(&s.coreListener);
        pw_core_disconnect(s.core);
    }
    if (s.context)
        pw_context_destroy(s.context);
    if (s.loop)
        pw_loop_destroy(s.loop);
}

QString PipeWireVideoDrain::connectToNode(uint32_t nodeId)
{
    State& s = *m_state;
    if (s.loop)
        return QStringLiteral("already connected");
    initialisePipeWire();
    s.loop = pw_loop_new(nullptr);
    if (!s.loop)
        return QStringLiteral("cannot make a PipeWire loop");
    s.context = pw_context_new(s.loop, nullptr, 0);
    if (!s.context)
        return QStringLiteral("cannot make a PipeWire context");
    s.core = pw_context_connect(s.context, nullptr, 0);
    if (!s.core)
        return QStringLiteral("cannot connect to PipeWire: ") + QString::fromUtf8(strerror(errno));
    pw_core_add_listener(s.core, &s.coreListener, &State::coreEvents, &s);

    s.stream = pw_stream_new(s.core, "Stayvane virtual display",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                               PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!s.stream)
        return QStringLiteral("cannot make a PipeWire stream: ") + QString::fromUtf8(strerror(errno));
    pw_stream_add_listener(s.stream, &s.streamListener, &State::streamEvents, &s);

    // The size is fixed, not a range: the producer takes it as the size of what it makes.
    const double rate = s.format.refreshRate > 0 ? s.format.refreshRate : rateWhenUnspecified;
    spa_rectangle size = SPA_RECTANGLE(s.format.width, s.format.height);
    spa_fraction anyRate = SPA_FRACTION(0, 1);
    spa_fraction lowestRate = SPA_FRACTION(1, 1);
    spa_fraction highestRate = SPA_FRACTION(static_cast<uint32_t>(std::lround(rate * rateDenominator)),
                                            static_cast<uint32_t>(rateDenominator));
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const auto* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&anyRate), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&highestRate, &lowestRate, &highestRate)));
    const spa_pod* params[] = {format};

    s.notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(s.loop), QSocketNotifier::Read);
    QObject::connect(s.notifier.get(), &QSocketNotifier::activated, s.notifier.get(), [&s] { s.dispatch(); });
    const int result = pw_stream_connect(
        s.stream, PW_DIRECTION_INPUT, nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_DONT_RECONNECT), params, 1);
    if (result < 0) {
        s.notifier.reset();
        return QStringLiteral("cannot connect to PipeWire node %1: %2")
            .arg(nodeId)
            .arg(QString::fromUtf8(strerror(-result)));
    }
    return {};
}

} // namespace stayvane
