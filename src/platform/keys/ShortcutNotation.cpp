// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/ShortcutNotation.h"

#include <QKeySequence>
#include <QMap>
#include <QRegularExpression>
#include <array>

namespace stayvane::shortcutNotation {
namespace {

struct ModifierName
{
    ModifierFlags flag;
    const char* readable;
    const char* gtk;
    const char* portal;
    Qt::KeyboardModifier qt;
};

// In the order people read them.
constexpr std::array<ModifierName, 4> modifierNames{{
    {modifierFlag::command, "Super", "<Super>", "LOGO", Qt::MetaModifier},
    {modifierFlag::control, "Ctrl", "<Control>", "CTRL", Qt::ControlModifier},
    {modifierFlag::option, "Alt", "<Alt>", "ALT", Qt::AltModifier},
    {modifierFlag::shift, "Shift", "<Shift>", "SHIFT", Qt::ShiftModifier},
}};

// GTK's modifier names, as gtk_accelerator_parse reads them (case does not matter).
ModifierFlags gtkModifier(const QString& name)
{
    static const QMap<QString, ModifierFlags> modifiers{
        {QStringLiteral("shift"), modifierFlag::shift},
        {QStringLiteral("control"), modifierFlag::control},
        {QStringLiteral("ctrl"), modifierFlag::control},
        {QStringLiteral("ctl"), modifierFlag::control},
        {QStringLiteral("primary"), modifierFlag::control},
        {QStringLiteral("alt"), modifierFlag::option},
        {QStringLiteral("mod1"), modifierFlag::option},
        {QStringLiteral("super"), modifierFlag::command},
        {QStringLiteral("mod4"), modifierFlag::command},
    };
    return modifiers.value(name.toLower(), GtkAccelerator::otherModifier);
}

QString capitalised(const QString& key)
{
    return key.size() == 1 ? key.toUpper() : key;
}

} // namespace

QString letter(uint16_t keyCode)
{
    static const QMap<uint16_t, QString> names = [] {
        QMap<uint16_t, QString> map;
        const auto row = [&map](uint16_t first, const char* letters) {
            for (uint16_t i = 0; letters[i]; ++i)
                map.insert(first + i, QString(QLatin1Char(letters[i])));
        };
        row(24, "qwertyuiop");
        row(38, "asdfghjkl");
        row(52, "zxcvbnm");
        return map;
    }();
    return names.value(keyCode);
}

namespace {

// The shortcut's modifiers in one notation, then its key; empty for a key without a letter.
QString written(const KeyEvent& shortcut, const char* ModifierName::*name, QStringView separator,
                bool upperKey)
{
    const QString key = letter(shortcut.keyCode);
    if (key.isEmpty())
        return {};
    QStringList parts;
    for (const ModifierName& modifier : modifierNames) {
        if (shortcut.modifierFlags & modifier.flag)
            parts << QLatin1String(modifier.*name);
    }
    parts << (upperKey ? key.toUpper() : key);
    return parts.join(separator);
}

} // namespace

QString readable(const KeyEvent& shortcut)
{
    return written(shortcut, &ModifierName::readable, u"+", true);
}

QString gtkAccelerator(const KeyEvent& shortcut)
{
    return written(shortcut, &ModifierName::gtk, u"", false);
}

QString portalTrigger(const KeyEvent& shortcut)
{
    return written(shortcut, &ModifierName::portal, u"+", false);
}

int qtKeyCombination(const KeyEvent& shortcut)
{
    const QString key = letter(shortcut.keyCode);
    if (key.isEmpty())
        return 0;
    int combination = Qt::Key_A + (key.at(0).unicode() - u'a');
    for (const ModifierName& modifier : modifierNames) {
        if (shortcut.modifierFlags & modifier.flag)
            combination |= modifier.qt;
    }
    return combination;
}

QString readableQtKey(int combination)
{
    return QKeySequence(QKeyCombination::fromCombined(combination)).toString(QKeySequence::PortableText);
}

std::optional<GtkAccelerator> parseGtkAccelerator(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^((?:<[A-Za-z0-9_]+>)*)([A-Za-z0-9_]+)$"));
    static const QRegularExpression modifier(QStringLiteral("<([A-Za-z0-9_]+)>"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch() || match.captured(2) == QLatin1String("disabled"))
        return std::nullopt;
    GtkAccelerator accelerator;
    for (const QRegularExpressionMatch& name : modifier.globalMatch(match.captured(1)))
        accelerator.modifiers |= gtkModifier(name.captured(1));
    accelerator.key = match.captured(2);
    return accelerator;
}

QString readable(const GtkAccelerator& accelerator)
{
    QStringList parts;
    for (const ModifierName& modifier : modifierNames) {
        if (accelerator.modifiers & modifier.flag)
            parts << QLatin1String(modifier.readable);
    }
    parts << capitalised(accelerator.key);
    return parts.join(QLatin1Char('+'));
}

} // namespace stayvane::shortcutNotation
