// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <gio/gio.h>
#include <memory>

namespace stayvane::gsettings {

// Owners of GLib's references.
struct SchemaUnref
{
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaUnref>;

struct ObjectUnref
{
    void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using SettingsObject = std::unique_ptr<GSettings, ObjectUnref>;

// Nothing when the schema is not installed.
inline Schema lookup(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

// Nothing when the schema is not installed; `path` only for a relocatable schema.
inline SettingsObject settingsOf(const char* schemaId, const QString& path = {})
{
    const Schema schema = lookup(schemaId);
    if (!schema)
        return {};
    const QByteArray place = path.toUtf8();
    return SettingsObject(
        g_settings_new_full(schema.get(), nullptr, path.isEmpty() ? nullptr : place.constData()));
}

} // namespace stayvane::gsettings
