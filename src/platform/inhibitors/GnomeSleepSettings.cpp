// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/inhibitors/GnomeSleepSettings.h"

#include "platform/gsettings/GSettingsObjects.h"
#include "platform/text/PrintableText.h"

namespace stayvane {
namespace {

struct GnomeKey
{
    const char* schema;
    const char* key;
};

constexpr GnomeKey gnomeSleepKeys[] = {
    {"org.gnome.settings-daemon.plugins.power", "sleep-inactive-ac-type"},
    {"org.gnome.settings-daemon.plugins.power", "sleep-inactive-ac-timeout"},
    {"org.gnome.settings-daemon.plugins.power", "sleep-inactive-battery-type"},
    {"org.gnome.settings-daemon.plugins.power", "sleep-inactive-battery-timeout"},
    {"org.gnome.desktop.session", "idle-delay"},
    {"org.gnome.desktop.screensaver", "lock-enabled"},
};

// A string without its quotes, a number or a boolean as GVariant prints them.
QString printed(GVariant* value)
{
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        return QString::fromUtf8(g_variant_get_string(value, nullptr));
    gchar* text = g_variant_print(value, FALSE);
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

} // namespace

QList<SleepSetting> gnomeSleepSettings()
{
    QList<SleepSetting> settings;
    for (const GnomeKey& key : gnomeSleepKeys) {
        const gsettings::Schema schema = gsettings::lookup(key.schema);
        if (!schema || !g_settings_schema_has_key(schema.get(), key.key))
            continue;
        const gsettings::SettingsObject object = gsettings::settingsOf(key.schema);
        GVariant* value = g_settings_get_value(object.get(), key.key);
        settings.append(
            {QStringLiteral("GNOME"), QLatin1String(key.key), printableText(printed(value), longestName)});
        g_variant_unref(value);
    }
    return settings;
}

} // namespace stayvane
