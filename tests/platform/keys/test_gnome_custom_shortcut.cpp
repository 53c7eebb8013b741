// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "platform/keys/GnomeCustomShortcut.h"
#include "platform/keys/LinuxKeys.h"

#include <QProcess>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const QString mediaKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString userPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/");
const KeyEvent superShiftC{54, modifierFlag::command | modifierFlag::shift};

QString entry(const QString& path)
{
    return mediaKeys + QStringLiteral(".custom-keybinding:") + path;
}

// GSettings as another program (GNOME Settings, gsd-media-keys) reads and writes it: the
// gsettings tool, through dconf on the test's bus.
QString gsettings(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(waitMs) || process.exitCode() != 0)
        return QStringLiteral("gsettings %1 failed: %2")
            .arg(arguments.join(' '), process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString get(const QString& schema, const QString& key)
{
    return gsettings({QStringLiteral("get"), schema, key});
}

bool set(const QString& schema, const QString& key, const QString& value)
{
    return gsettings({QStringLiteral("set"), schema, key, value}).isEmpty();
}

QString listOf(const QStringList& paths)
{
    QStringList quoted;
    for (const QString& path : paths)
        quoted << QLatin1Char('\'') + path + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool addUserShortcut(const QString& name, const QString& binding)
{
    return set(entry(userPath), "name", QLatin1Char('\'') + name + QLatin1Char('\'')) &&
           set(entry(userPath), "command", "'gnome-terminal'") &&
           set(entry(userPath), "binding", QLatin1Char('\'') + binding + QLatin1Char('\'')) &&
           set(mediaKeys, "custom-keybindings", listOf({userPath}));
}

} // namespace

// GNOME's keyboard shortcuts in a real dconf (dconf-service on the test's bus).
class GnomeCustomShortcutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(GnomeCustomShortcut::isAvailable()); }

    void init()
    {
        for (const QString& path : {userPath, GnomeCustomShortcut::entryPath}) {
            for (const char* key : {"name", "command", "binding"})
                gsettings({QStringLiteral("reset"), entry(path), QLatin1String(key)});
        }
        for (const auto& [schema, key] :
             {std::pair{mediaKeys, "custom-keybindings"},
              {mediaKeys, "screensaver"},
              {QStringLiteral("org.gnome.shell.keybindings"), "toggle-message-tray"},
              {QStringLiteral("org.gnome.desktop.wm.keybindings"), "close"}})
            gsettings({QStringLiteral("reset"), schema, QLatin1String(key)});
    }

    void addsOurEntryBesideTheUsersAndRemovesOnlyOurs()
    {
        QVERIFY(addUserShortcut("Terminal", "<Super>t"));
        GnomeCustomShortcut shortcut(nullptr);
        shortcut.start(superShiftC, nullptr);
        QCOMPARE(shortcut.state(), GlobalKeys::notBound);
        QCOMPARE(shortcut.shortcut().keys, "Super+Shift+C");
        QCOMPARE(shortcut.shortcut().takenBy, "");

        shortcut.request();
        QCOMPARE(shortcut.state(), GlobalKeys::received);
        QCOMPARE(shortcut.shortcut().holder, ShortcutHolder::gnomeSettings);
        // Written where gsd-media-keys reads it, not only kept in this process.
        QTRY_COMPARE_WITH_TIMEOUT(get(mediaKeys, "custom-keybindings"),
                                  listOf({userPath, GnomeCustomShortcut::entryPath}), waitMs);
        QCOMPARE(get(entry(GnomeCustomShortcut::entryPath), "name"), "'Stayvane: keep awake on/off'");
        QCOMPARE(get(entry(GnomeCustomShortcut::entryPath), "command"), "'stayvane --toggle'");
        QCOMPARE(get(entry(GnomeCustomShortcut::entryPath), "binding"), "'<Super><Shift>c'");

        shortcut.stop();
        QTRY_COMPARE_WITH_TIMEOUT(get(mediaKeys, "custom-keybindings"), listOf({userPath}), waitMs);
        QCOMPARE(get(entry(GnomeCustomShortcut::entryPath), "binding"), "''");
        QCOMPARE(get(entry(userPath), "name"), "'Terminal'");
        QCOMPARE(get(entry(userPath), "binding"), "'<Super>t'");
    }

    // Keys GNOME already binds elsewhere are not taken; the shortcut names what holds them.
    void keysTakenElsewhereAreLeftAlone_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("takenBy");
        QTest::newRow("another custom shortcut, spelt otherwise") << entry(userPath) << "binding"
                                                                  << "<Shift><Super>C"
                                                                  << "“Terminal”";
        QTest::newRow("gsd's own") << mediaKeys << "screensaver"
                                   << "['<Super><Shift>c']"
                                   << "“Lock screen”";
        QTest::newRow("the shell's") << "org.gnome.shell.keybindings"
                                     << "toggle-message-tray"
                                     << "['<Super>v', '<Super><Shift>c']"
                                     << "“Keybinding to toggle the visibility of the notification list”";
        QTest::newRow("the window manager's") << "org.gnome.desktop.wm.keybindings"
                                              << "close"
                                              << "['<Super><Shift>c']"
                                              << "“Close window”";
    }

    void keysTakenElsewhereAreLeftAlone()
    {
        QFETCH(QString, schema);
        QFETCH(QString, key);
        QFETCH(QString, value);
        if (schema == entry(userPath))
            QVERIFY(addUserShortcut("Terminal", value));
        else
            QVERIFY(set(schema, key, value));
        GnomeCustomShortcut shortcut(nullptr);
        shortcut.start(superShiftC, nullptr);
        QCOMPARE(shortcut.state(), GlobalKeys::notBound);
        QTEST(shortcut.shortcut().takenBy, "takenBy");

        // Reads see this process's own writes at once: none was made.
        shortcut.request();
        QCOMPARE(shortcut.state(), GlobalKeys::notBound);
        QVERIFY(!get(mediaKeys, "custom-keybindings").contains(GnomeCustomShortcut::entryPath));
    }

    // Once added, the entry is the user's: keys changed in GNOME Settings are read back, and
    // an entry removed there is gone for us too.
    void changesMadeInGnomeSettingsAreFollowed()
    {
        int changes = 0;
        GnomeCustomShortcut shortcut([&changes] { ++changes; });
        shortcut.start(superShiftC, nullptr);
        shortcut.request();
        QCOMPARE(shortcut.state(), GlobalKeys::received);
        QTRY_VERIFY_WITH_TIMEOUT(
            get(mediaKeys, "custom-keybindings").contains(GnomeCustomShortcut::entryPath), waitMs);

        const int before = changes;
        QVERIFY(set(entry(GnomeCustomShortcut::entryPath), "binding", "'<Super>k'"));
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.shortcut().keys, "Super+K", waitMs);
        QCOMPARE(shortcut.state(), GlobalKeys::received);
        QVERIFY(changes > before);

        QVERIFY(set(mediaKeys, "custom-keybindings", "@as []"));
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalKeys::notBound, waitMs);
        QCOMPARE(shortcut.shortcut().keys, "Super+Shift+C");
    }

    // The desktop portal comes first: GNOME's shortcut serves only while the portal binds
    // nothing, and goes (also one left by an earlier run) once it binds.
    void portalFirstThenGnomeSettings()
    {
        auto portal =
            DBusMock::startObject("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Inhibit");
        QVERIFY(portal);
        LinuxKeys keys(SessionType::wayland, QDBusConnection::sessionBus(), "org.stayvane.Stayvane",
                       {"ubuntu", "GNOME"});
        const MonitorToken token = keys.addGlobalMonitor(superShiftC, [](const KeyEvent&) {});
        QTRY_COMPARE_WITH_TIMEOUT(keys.desktopShortcut().holder, ShortcutHolder::gnomeSettings, waitMs);
        QCOMPARE(keys.globalKeys(), GlobalKeys::notBound);
        QCOMPARE(keys.desktopShortcut().commandSettings, GnomeCustomShortcut::settingsPlace);

        keys.requestGlobalKeyAccess();
        QCOMPARE(keys.globalKeys(), GlobalKeys::received);
        QTRY_VERIFY_WITH_TIMEOUT(
            get(mediaKeys, "custom-keybindings").contains(GnomeCustomShortcut::entryPath), waitMs);

        // The hotkey switched off.
        keys.removeMonitor(token);
        QTRY_COMPARE_WITH_TIMEOUT(get(mediaKeys, "custom-keybindings"), "@as []", waitMs);

        // An entry left behind goes once a portal binds the shortcut.
        QVERIFY(set(mediaKeys, "custom-keybindings", listOf({GnomeCustomShortcut::entryPath})));
        portal.reset();
        portal = DBusMock::startTemplate(QStringLiteral(PORTAL_TEMPLATE), "org.freedesktop.portal.Desktop");
        QVERIFY(portal);
        keys.addGlobalMonitor(superShiftC, [](const KeyEvent&) {});
        QTRY_COMPARE_WITH_TIMEOUT(keys.globalKeys(), GlobalKeys::received, waitMs);
        QCOMPARE(keys.desktopShortcut().holder, ShortcutHolder::portal);
        QTRY_COMPARE_WITH_TIMEOUT(get(mediaKeys, "custom-keybindings"), "@as []", waitMs);
    }
};

QTEST_GUILESS_MAIN(GnomeCustomShortcutTest)
#include "test_gnome_custom_shortcut.moc"
