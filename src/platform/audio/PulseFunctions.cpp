// SPDX-License-Identifier: GPL-3.0-or-later
// The libpulse functions the program calls, defined here so that the program is not linked
// with libpulse (and the sound-file and codec libraries it needs in turn): each forwards to
// the library, opened when the sound server is first asked something. Until then it takes
// no memory. Where it cannot be opened no main loop is made, so every request fails.
#include "platform/library/LazyLibrary.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

namespace {

stayvane::LazyLibrary& pulse()
{
    static stayvane::LazyLibrary library("libpulse.so.0");
    return library;
}

template <typename Function> Function* pulseFunction(const char* name)
{
    return reinterpret_cast<Function*>(pulse().function(name));
}

} // namespace

// Looked up once per function, on its first call.
#define STAYVANE_PULSE_CALL(name, ...)                                                                       \
    static auto* const function = pulseFunction<decltype(name)>(#name);                                      \
    return function(__VA_ARGS__)

extern "C" {

pa_threaded_mainloop* pa_threaded_mainloop_new(void)
{
    if (!pulse().isAvailable())
        return nullptr;
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_new);
}

int pa_threaded_mainloop_start(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_start, m);
}

void pa_threaded_mainloop_stop(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_stop, m);
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_free, m);
}

void pa_threaded_mainloop_lock(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_lock, m);
}

void pa_threaded_mainloop_unlock(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_unlock, m);
}

void pa_threaded_mainloop_wait(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_wait, m);
}

void pa_threaded_mainloop_signal(pa_threaded_mainloop* m, int wait_for_accept)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_signal, m, wait_for_accept);
}

pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* m)
{
    STAYVANE_PULSE_CALL(pa_threaded_mainloop_get_api, m);
}

pa_usec_t pa_rtclock_now(void)
{
    STAYVANE_PULSE_CALL(pa_rtclock_now);
}

const char* pa_strerror(int error)
{
    STAYVANE_PULSE_CALL(pa_strerror, error);
}

pa_volume_t pa_cvolume_max(const pa_cvolume* a)
{
    STAYVANE_PULSE_CALL(pa_cvolume_max, a);
}

const char* pa_proplist_gets(const pa_proplist* p, const char* key)
{
    STAYVANE_PULSE_CALL(pa_proplist_gets, p, key);
}

pa_operation_state_t pa_operation_get_state(const pa_operation* o)
{
    STAYVANE_PULSE_CALL(pa_operation_get_state, o);
}

void pa_operation_set_state_callback(pa_operation* o, pa_operation_notify_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_operation_set_state_callback, o, cb, userdata);
}

void pa_operation_cancel(pa_operation* o)
{
    STAYVANE_PULSE_CALL(pa_operation_cancel, o);
}

void pa_operation_unref(pa_operation* o)
{
    STAYVANE_PULSE_CALL(pa_operation_unref, o);
}

pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name)
{
    STAYVANE_PULSE_CALL(pa_context_new, mainloop, name);
}

void pa_context_unref(pa_context* c)
{
    STAYVANE_PULSE_CALL(pa_context_unref, c);
}

int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api)
{
    STAYVANE_PULSE_CALL(pa_context_connect, c, server, flags, api);
}

void pa_context_disconnect(pa_context* c)
{
    STAYVANE_PULSE_CALL(pa_context_disconnect, c);
}

pa_context_state_t pa_context_get_state(const pa_context* c)
{
    STAYVANE_PULSE_CALL(pa_context_get_state, c);
}

int pa_context_errno(const pa_context* c)
{
    STAYVANE_PULSE_CALL(pa_context_errno, c);
}

void pa_context_set_state_callback(pa_context* c, pa_context_notify_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_set_state_callback, c, cb, userdata);
}

void pa_context_set_subscribe_callback(pa_context* c, pa_context_subscribe_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_set_subscribe_callback, c, cb, userdata);
}

pa_operation* pa_context_subscribe(pa_context* c, pa_subscription_mask_t m, pa_context_success_cb_t cb,
                                   void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_subscribe, c, m, cb, userdata);
}

pa_time_event* pa_context_rttime_new(const pa_context* c, pa_usec_t usec, pa_time_event_cb_t cb,
                                     void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_rttime_new, c, usec, cb, userdata);
}

pa_operation* pa_context_get_server_info(pa_context* c, pa_server_info_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_get_server_info, c, cb, userdata);
}

pa_operation* pa_context_get_sink_info_list(pa_context* c, pa_sink_info_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_get_sink_info_list, c, cb, userdata);
}

pa_operation* pa_context_get_sink_input_info_list(pa_context* c, pa_sink_input_info_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_get_sink_input_info_list, c, cb, userdata);
}

pa_operation* pa_context_get_client_info_list(pa_context* c, pa_client_info_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_get_client_info_list, c, cb, userdata);
}

pa_operation* pa_context_get_module_info_list(pa_context* c, pa_module_info_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_get_module_info_list, c, cb, userdata);
}

pa_operation* pa_context_load_module(pa_context* c, const char* name, const char* argument,
                                     pa_context_index_cb_t cb, void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_load_module, c, name, argument, cb, userdata);
}

pa_operation* pa_context_unload_module(pa_context* c, uint32_t idx, pa_context_success_cb_t cb,
                                       void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_unload_module, c, idx, cb, userdata);
}

pa_operation* pa_context_set_default_sink(pa_context* c, const char* name, pa_context_success_cb_t cb,
                                          void* userdata)
{
    STAYVANE_PULSE_CALL(pa_context_set_default_sink, c, name, cb, userdata);
}

} // extern "C"
