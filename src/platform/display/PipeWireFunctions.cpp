// SPDX-License-Identifier: GPL-3.0-or-later
// The PipeWire functions that PipeWireVideoDrain calls, defined here so that the program is
// not linked with libpipewire: each forwards to the library, opened when a virtual display
// first drains its video. A session that never makes one never opens it.
#include "platform/library/LazyLibrary.h"

#include <cstdarg>
#include <pipewire/pipewire.h>
#include <vector>

namespace {

stayvane::LazyLibrary& pipeWire()
{
    static stayvane::LazyLibrary library("libpipewire-0.3.so.0");
    return library;
}

template <typename Function> Function* pipeWireFunction(const char* name)
{
    return reinterpret_cast<Function*>(pipeWire().function(name));
}

} // namespace

// Looked up once per function, on its first call.
#define STAYVANE_PIPEWIRE_CALL(name, ...)                                                                    \
    static auto* const function = pipeWireFunction<decltype(name)>(#name);                                   \
    return function(__VA_ARGS__)

extern "C" {

void pw_init(int* argc, char** argv[])
{
    STAYVANE_PIPEWIRE_CALL(pw_init, argc, argv);
}

pw_loop* pw_loop_new(const spa_dict* props)
{
    STAYVANE_PIPEWIRE_CALL(pw_loop_new, props);
}

void pw_loop_destroy(pw_loop* loop)
{
    STAYVANE_PIPEWIRE_CALL(pw_loop_destroy, loop);
}

pw_context* pw_context_new(pw_loop* main_loop, pw_properties* props, size_t user_data_size)
{
    STAYVANE_PIPEWIRE_CALL(pw_context_new, main_loop, props, user_data_size);
}

void pw_context_destroy(pw_context* context)
{
    STAYVANE_PIPEWIRE_CALL(pw_context_destroy, context);
}

pw_core* pw_context_connect(pw_context* context, pw_properties* properties, size_t user_data_size)
{
    STAYVANE_PIPEWIRE_CALL(pw_context_connect, context, properties, user_data_size);
}

int pw_core_disconnect(pw_core* core)
{
    STAYVANE_PIPEWIRE_CALL(pw_core_disconnect, core);
}

// The pairs of the variadic form, given to the form that takes a dictionary.
pw_properties* pw_properties_new(const char* key, ...)
{
    std::vector<spa_dict_item> items;
    va_list arguments;
    va_start(arguments, key);
    for (const char* name = key; name; name = va_arg(arguments, const char*))
        items.push_back(SPA_DICT_ITEM_INIT(name, va_arg(arguments, const char*)));
    va_end(arguments);
    const spa_dict dictionary = SPA_DICT_INIT(items.data(), uint32_t(items.size()));
    static auto* const newFromDictionary =
        pipeWireFunction<decltype(pw_properties_new_dict)>("pw_properties_new_dict");
    return newFromDictionary(&dictionary);
}

pw_stream* pw_stream_new(pw_core* core, const char* name, pw_properties* props)
{
    STAYVANE_PIPEWIRE_CALL(pw_stream_new, core, name, props);
}

void pw_stream_destroy(pw_stream* stream)
{
    STAYVANE_PIPEWIRE_CALL(pw_stream_destroy, stream);
}

void pw_stream_add_listener(pw_stream* stream, spa_hook* listener, const pw_stream_events* events, void* data)
{
    STAYVANE_PIPEWIRE_CALL(pw_stream_add_listener, stream, listener, events, data);
}

int pw_stream_connect(pw_stream* stream, enum pw_direction direction, uint32_t target_id,
                      enum pw_stream_flags flags, const spa_pod** params, uint32_t n_params)
{
    STAYVANE_PIPEWIRE_CALL(pw_stream_connect, stream, direction, target_id, flags, params, n_params);
}

pw_buffer* pw_stream_dequeue_buffer(pw_stream* stream)
{
    STAYVANE_PIPEWIRE_CALL(pw_stream_dequeue_buffer, stream);
}

int pw_stream_queue_buffer(pw_stream* stream, pw_buffer* buffer)
{
    STAYVANE_PIPEWIRE_CALL(pw_stream_queue_buffer, stream, buffer);
}

} // extern "C"
