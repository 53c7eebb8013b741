// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/GnomeCustomShortcut.h"

#include "platform/gsettings/GSettingsObjects.h"
#include "platform/keys/ShortcutNotation.h"
#include "platform/log/Logger.h"
#include "platform/text/PrintableText.h"

#include <QByteArray>
#include <QStringList>
#include <array>
#include <gio/gio.h>
#include <vector>

namespace stayvane {

using gsettings::lookup;
using gsettings::Schema;
using gsettings::SettingsObject;
using gsettings::settingsOf;

namespace {

const char* const mediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char* const entrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char* const listKey = "custom-keybindings";
// Besides gsd's own media keys, the key bindings GNOME Shell and mutter grab.
constexpr std::array<const char*, 4> keybindingSchemas{
    "org.gnome.shell.keybindings", "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings",
    "org.gnome.desktop.wm.keybindings"};

// A path GSettings accepts for a relocatable schema ("/a/b/"); it refuses others with a
// critical warning.
bool isValidPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && path.endsWith(QLatin1Char('/')) &&
           !path.contains(QLatin1String("//"));
}

QString stringOf(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

QStringList stringsOf(GSettings* settings, const char* key)
{
    gchar** values = g_settings_get_strv(settings, key);
    QStringList list;
    for (gchar** value = values; value && *value; ++value)
        list << QString::fromUtf8(*value);
    g_strfreev(values);
    return list;
}

bool setString(GSettings* settings, const char* key, const QString& value)
{
    return g_settings_set_string(settings, key, value.toUtf8().constData());
}

bool setStrings(GSettings* settings, const char* key, const QStringList& list)
{
    std::vector<QByteArray> bytes;
    for (const QString& text : list)
        bytes.push_back(text.toUtf8());
    std::vector<const gchar*> values;
    for (const QByteArray& text : bytes)
        values.push_back(text.constData());
    values.push_back(nullptr);
    return g_settings_set_strv(settings, key, values.data());
}

QString quoted(const QString& name)
{
    return QStringLiteral("“%1”").arg(printableText(name, longestName));
}

bool holds(const QString& setting, const shortcutNotation::GtkAccelerator& wanted)
{
    const auto accelerator = shortcutNotation::parseGtkAccelerator(setting);
    return accelerator && *accelerator == wanted;
}

// The key of `settings` whose accelerators (a string or a list of them) include `wanted`,
// named by its summary; empty when none does.
QString keyHolding(GSettings* settings, const shortcutNotation::GtkAccelerator& wanted)
{
    GSettingsSchema* rawSchema = nullptr;
    g_object_get(settings, "settings-schema", &rawSchema, nullptr);
    const Schema schema(rawSchema);
    if (!schema)
        return {};
    gchar** keys = g_settings_schema_list_keys(schema.get());
    QString holder;
    for (gchar** key = keys; key && *key && holder.isEmpty(); ++key) {
        if (qstrcmp(*key, listKey) == 0)
            continue;
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema.get(), *key);
        const GVariantType* type = g_settings_schema_key_get_value_type(schemaKey);
        QStringList accelerators;
        if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING_ARRAY))
            accelerators = stringsOf(settings, *key);
        else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING))
            accelerators << stringOf(settings, *key);
        for (const QString& accelerator : std::as_const(accelerators)) {
            if (holds(accelerator, wanted)) {
                const char* summary = g_settings_schema_key_get_summary(schemaKey);
                holder = quoted(QString::fromUtf8(summary ? summary : *key));
                break;
            }
        }
        g_settings_schema_key_unref(schemaKey);
    }
    g_strfreev(keys);
    return holder;
}

} // namespace

struct GnomeCustomShortcut::Settings
{
    SettingsObject mediaKeys;
    SettingsObject entry;
    std::vector<SettingsObject> keybindings;
};

bool GnomeCustomShortcut::isAvailable()
{
    return lookup(mediaKeysSchema) && lookup(entrySchema);
}

GnomeCustomShortcut::GnomeCustomShortcut(std::function<void()> changed)
    : m_changed(std::move(changed)), m_settings(std::make_unique<Settings>())
{
    m_settings->mediaKeys = settingsOf(mediaKeysSchema);
    m_settings->entry = settingsOf(entrySchema, entryPath);
    for (const char* schema : keybindingSchemas) {
        if (SettingsObject settings = settingsOf(schema))
            m_settings->keybindings.push_back(std::move(settings));
    }
    m_shortcut.holder = ShortcutHolder::gnomeSettings;
    m_shortcut.settings = settingsPlace;
}

GnomeCustomShortcut::~GnomeCustomShortcut()
{
    watch(false);
}

void GnomeCustomShortcut::settingChanged(void*, const char*, void* self)
{
    static_cast<GnomeCustomShortcut*>(self)->reread();
}

// GSettings reports a change only of a key that was read while the handler was connected:
// reread() reads the list and our entry, and while the entry binds nothing, every key that
// could hold its keys.
void GnomeCustomShortcut::watch(bool on)
{
    std::vector<GSettings*> watched{m_settings->mediaKeys.get(), m_settings->entry.get()};
    for (const SettingsObject& settings : m_settings->keybindings)
        watched.push_back(settings.get());
    for (GSettings* settings : watched) {
        if (!settings)
            continue;
        g_signal_handlers_disconnect_by_data(settings, this);
        if (on)
            g_signal_connect(settings, "changed", G_CALLBACK(settingChanged), this);
    }
}

void GnomeCustomShortcut::start(const KeyEvent& shortcut, KeyEventHandler)
{
    if (!m_settings->mediaKeys || !m_settings->entry)
        return;
    m_wanted = shortcut;
    m_started = true;
    m_failure.clear();
    watch(true);
    reread();
}

bool GnomeCustomShortcut::isListed() const
{
    return stringsOf(m_settings->mediaKeys.get(), listKey).contains(entryPath);
}

// Other custom shortcuts first (named by the user), then GNOME's own key bindings.
QString GnomeCustomShortcut::holderOf(const QString& accelerator) const
{
    const auto wanted = shortcutNotation::parseGtkAccelerator(accelerator);
    if (!wanted)
        return {};
    for (const QString& path : stringsOf(m_settings->mediaKeys.get(), listKey)) {
        if (path == entryPath || !isValidPath(path))
            continue;
        const SettingsObject other = settingsOf(entrySchema, path);
        if (other && holds(stringOf(other.get(), "binding"), *wanted))
            return quoted(stringOf(other.get(), "name"));
    }
    if (QString holder = keyHolding(m_settings->mediaKeys.get(), *wanted); !holder.isEmpty())
        return holder;
    for (const SettingsObject& settings : m_settings->keybindings) {
        if (QString holder = keyHolding(settings.get(), *wanted); !holder.isEmpty())
            return holder;
    }
    return {};
}

void GnomeCustomShortcut::reread()
{
    if (!m_started)
        return;
    GlobalKeys state = GlobalKeys::notBound;
    DesktopShortcut shortcut = m_shortcut;
    shortcut.keys = shortcutNotation::readable(m_wanted);
    shortcut.takenBy.clear();
    shortcut.failure = m_failure;
    const auto bound = shortcutNotation::parseGtkAccelerator(stringOf(m_settings->entry.get(), "binding"));
    if (isListed() && bound) {
        state = GlobalKeys::received;
        shortcut.keys = shortcutNotation::readable(*bound);
        shortcut.failure.clear();
    } else {
        shortcut.takenBy = holderOf(shortcutNotation::gtkAccelerator(m_wanted));
    }
    const bool same = state == m_state && shortcut.keys == m_shortcut.keys &&
                      shortcut.takenBy == m_shortcut.takenBy && shortcut.failure == m_shortcut.failure;
    m_state = state;
    m_shortcut = shortcut;
    if (!same && m_changed)
        m_changed();
}

void GnomeCustomShortcut::request()
{
    if (!m_started)
        return;
    reread();
    if (m_state == GlobalKeys::received || !m_shortcut.takenBy.isEmpty())
        return;
    const QString accelerator = shortcutNotation::gtkAccelerator(m_wanted);
    GSettings* entry = m_settings->entry.get();
    // Our own writes are read back once, below.
    watch(false);
    // The entry is complete before gsd-media-keys sees it listed.
    bool written = setString(entry, "name", entryName) && setString(entry, "command", entryCommand) &&
                   setString(entry, "binding", accelerator);
    if (written && !isListed())
        written = setStrings(m_settings->mediaKeys.get(), listKey,
                             stringsOf(m_settings->mediaKeys.get(), listKey) << entryPath);
    watch(true);
    if (written) {
        m_failure.clear();
        Logger::shared().info(QStringLiteral("Global hotkey added to GNOME's keyboard shortcuts: ") +
                              shortcutNotation::readable(m_wanted));
    } else {
        m_failure = QStringLiteral("GNOME's keyboard shortcuts are locked");
        Logger::shared().error(QStringLiteral("Global hotkey not added: ") + m_failure);
    }
    reread();
}

void GnomeCustomShortcut::stop()
{
    watch(false);
    m_started = false;
    if (!m_settings->mediaKeys || !m_settings->entry)
        return;
    QStringList list = stringsOf(m_settings->mediaKeys.get(), listKey);
    if (list.removeAll(entryPath) > 0) {
        setStrings(m_settings->mediaKeys.get(), listKey, list);
        Logger::shared().info(QStringLiteral("Global hotkey removed from GNOME's keyboard shortcuts"));
    }
    for (const char* key : {"name", "command", "binding"})
        g_settings_reset(m_settings->entry.get(), key);
}

} // namespace stayvane
