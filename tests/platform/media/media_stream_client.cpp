// SPDX-License-Identifier: GPL-3.0-or-later

// A playback stream of silence on the sound server, changed by lines on standard input:
// "cork", "uncork", "mute", "unmute", "volume 0", "volume 100", and the same for the sink
// it plays on: "sink-mute", "sink-unmute", "sink-volume 0", "sink-volume 100". Prints
// "ready" once the stream plays and "done <line>" once the server has applied a line.
#include <cstdio>
#include <cstring>
#include <pulse/pulseaudio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

pa_context* context = nullptr;
pa_stream* stream = nullptr;
std::string pending;

void say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void applied(const std::string& line)
{
    say("done " + line);
}

void streamSuccess(pa_stream*, int, void* userdata)
{
    auto* line = static_cast<std::string*>(userdata);
    applied(*line);
    delete line;
}

void contextSuccess(pa_context*, int, void* userdata)
{
    auto* line = static_cast<std::string*>(userdata);
    applied(*line);
    delete line;
}

void command(const std::string& line)
{
    auto* copy = new std::string(line);
    const uint32_t index = pa_stream_get_index(stream);
    const uint32_t sink = pa_stream_get_device_index(stream);
    pa_operation* operation = nullptr;
    if (line == "sink-mute" || line == "sink-unmute") {
        operation =
            pa_context_set_sink_mute_by_index(context, sink, line == "sink-mute", contextSuccess, copy);
    } else if (line.rfind("sink-volume ", 0) == 0) {
        pa_cvolume volume;
        pa_cvolume_set(&volume, 2, pa_sw_volume_from_linear(std::stod(line.substr(12)) / 100.0));
        operation = pa_context_set_sink_volume_by_index(context, sink, &volume, contextSuccess, copy);
    } else if (line == "cork" || line == "uncork") {
        operation = pa_stream_cork(stream, line == "cork", streamSuccess, copy);
    } else if (line == "mute" || line == "unmute") {
        operation = pa_context_set_sink_input_mute(context, index, line == "mute", contextSuccess, copy);
    } else if (line.rfind("volume ", 0) == 0) {
        pa_cvolume volume;
        pa_cvolume_set(&volume, 2, pa_sw_volume_from_linear(std::stod(line.substr(7)) / 100.0));
        operation = pa_context_set_sink_input_volume(context, index, &volume, contextSuccess, copy);
    }
    if (operation)
        pa_operation_unref(operation);
    else
        delete copy;
}

void input(pa_mainloop_api* api, pa_io_event*, int fd, pa_io_event_flags_t, void*)
{
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) {
        api->quit(api, 0);
        return;
    }
    pending.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        command(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
}

void writeSilence(pa_stream* s, size_t bytes, void*)
{
    std::vector<char> zeros(bytes, 0);
    pa_stream_write(s, zeros.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
}

void streamState(pa_stream* s, void* userdata)
{
    auto* api = static_cast<pa_mainloop_api*>(userdata);
    if (pa_stream_get_state(s) == PA_STREAM_READY) {
        api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, input, nullptr);
        say("ready");
    } else if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s))) {
        api->quit(api, 1);
    }
}

void contextState(pa_context* c, void* userdata)
{
    auto* api = static_cast<pa_mainloop_api*>(userdata);
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY) {
        const pa_sample_spec format{PA_SAMPLE_S16LE, 44100, 2};
        stream = pa_stream_new(c, "silence", &format, nullptr);
        pa_stream_set_state_callback(stream, streamState, api);
        pa_stream_set_write_callback(stream, writeSilence, nullptr);
        pa_stream_connect_playback(stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        api->quit(api, 1);
    }
}

} // namespace

int main()
{
    pa_mainloop* loop = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(loop);
    context = pa_context_new(api, "media stream client");
    pa_context_set_state_callback(context, contextState, api);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return 1;
    int result = 0;
    pa_mainloop_run(loop, &result);
    return result;
}
