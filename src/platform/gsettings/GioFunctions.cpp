// SPDX-License-Identifier: GPL-3.0-or-later
// The GSettings functions the program calls, defined here so that the program is not
// linked with GIO and GObject (and the libraries they need in turn): each forwards to the
// library, opened when a GNOME setting is first looked up. Outside GNOME sessions
// it is never opened. Where it cannot be opened there is no schema source, so no schema.
#include "platform/library/LazyLibrary.h"

#include <gio/gio.h>

namespace {

stayvane::LazyLibrary& gio()
{
    static stayvane::LazyLibrary library("libgio-2.0.so.0");
    return library;
}

template <typename Function> Function* gioFunction(const char* name)
{
    return reinterpret_cast<Function*>(gio().function(name));
}

} // namespace

// Looked up once per function, on its first call.
#define STAYVANE_GIO_CALL(name, ...)                                                                         \
    static auto* const function = gioFunction<decltype(name)>(#name);                                        \
    return function(__VA_ARGS__)

extern "C" {

GSettingsSchemaSource* g_settings_schema_source_get_default(void)
{
    if (!gio().isAvailable())
        return nullptr;
    STAYVANE_GIO_CALL(g_settings_schema_source_get_default);
}

GSettingsSchema* g_settings_schema_source_lookup(GSettingsSchemaSource* source, const gchar* schema_id,
                                                 gboolean recursive)
{
    STAYVANE_GIO_CALL(g_settings_schema_source_lookup, source, schema_id, recursive);
}

void g_settings_schema_unref(GSettingsSchema* schema)
{
    STAYVANE_GIO_CALL(g_settings_schema_unref, schema);
}

gboolean g_settings_schema_has_key(GSettingsSchema* schema, const gchar* name)
{
    STAYVANE_GIO_CALL(g_settings_schema_has_key, schema, name);
}

gchar** g_settings_schema_list_keys(GSettingsSchema* schema)
{
    STAYVANE_GIO_CALL(g_settings_schema_list_keys, schema);
}

GSettingsSchemaKey* g_settings_schema_get_key(GSettingsSchema* schema, const gchar* name)
{
    STAYVANE_GIO_CALL(g_settings_schema_get_key, schema, name);
}

const GVariantType* g_settings_schema_key_get_value_type(GSettingsSchemaKey* key)
{
    STAYVANE_GIO_CALL(g_settings_schema_key_get_value_type, key);
}

const gchar* g_settings_schema_key_get_summary(GSettingsSchemaKey* key)
{
    STAYVANE_GIO_CALL(g_settings_schema_key_get_summary, key);
}

void g_settings_schema_key_unref(GSettingsSchemaKey* key)
{
    STAYVANE_GIO_CALL(g_settings_schema_key_unref, key);
}

GSettings* g_settings_new_full(GSettingsSchema* schema, GSettingsBackend* backend, const gchar* path)
{
    STAYVANE_GIO_CALL(g_settings_new_full, schema, backend, path);
}

GVariant* g_settings_get_value(GSettings* settings, const gchar* key)
{
    STAYVANE_GIO_CALL(g_settings_get_value, settings, key);
}

gchar* g_settings_get_string(GSettings* settings, const gchar* key)
{
    STAYVANE_GIO_CALL(g_settings_get_string, settings, key);
}

gchar** g_settings_get_strv(GSettings* settings, const gchar* key)
{
    STAYVANE_GIO_CALL(g_settings_get_strv, settings, key);
}

gboolean g_settings_set_string(GSettings* settings, const gchar* key, const gchar* value)
{
    STAYVANE_GIO_CALL(g_settings_set_string, settings, key, value);
}

gboolean g_settings_set_strv(GSettings* settings, const gchar* key, const gchar* const* value)
{
    STAYVANE_GIO_CALL(g_settings_set_strv, settings, key, value);
}

void g_settings_reset(GSettings* settings, const gchar* key)
{
    STAYVANE_GIO_CALL(g_settings_reset, settings, key);
}

void g_object_unref(gpointer object)
{
    STAYVANE_GIO_CALL(g_object_unref, object);
}

void g_object_get(gpointer object, const gchar* first_property_name, ...)
{
    static auto* const getValist = gioFunction<decltype(g_object_get_valist)>("g_object_get_valist");
    va_list arguments;
    va_start(arguments, first_property_name);
    getValist(static_cast<GObject*>(object), first_property_name, arguments);
    va_end(arguments);
}

gulong g_signal_connect_data(gpointer instance, const gchar* detailed_signal, GCallback c_handler,
                             gpointer data, GClosureNotify destroy_data, GConnectFlags connect_flags)
{
    STAYVANE_GIO_CALL(g_signal_connect_data, instance, detailed_signal, c_handler, data, destroy_data,
                      connect_flags);
}

guint g_signal_handlers_disconnect_matched(gpointer instance, GSignalMatchType mask, guint signal_id,
                                           GQuark detail, GClosure* closure, gpointer func, gpointer data)
{
    STAYVANE_GIO_CALL(g_signal_handlers_disconnect_matched, instance, mask, signal_id, detail, closure, func,
                      data);
}

} // extern "C"
