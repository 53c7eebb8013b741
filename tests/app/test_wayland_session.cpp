// SPDX-License-Identifier: GPL-3.0-or-later

// Runs the real program in a headless sway session (Wayland, swaybar as the tray host,
// no X server, no desktop portal) as an unprivileged user, and checks from outside that
// it stays up, says what this session cannot do, shows its tray item and panel, and keeps
// the machine awake through logind.
#include "DBusMock.h"
#include "LogReader.h"
#include "Logind.h"
#include "core/AppState.h"
#include "views/PanelPlacement.h"

#include <QDBusArgument>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;

namespace {

struct Result
{
    int exitCode = -1;
    QByteArray output;
};

Result run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput()};
}

bool waitForLogLine(const LogReader& log, const QString& prefix, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        for (const QString& line : log.lines()) {
            if (line.startsWith(prefix))
                return true;
        }
        QTest::qWait(100);
    } while (!deadline.hasExpired());
    return false;
}

// The items swaybar's StatusNotifierWatcher has registered.
QStringList registeredTrayItems()
{
    QDBusInterface watcher("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", DBusMock::bus());
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

// One entry of a com.canonical.dbusmenu layout.
struct MenuEntry
{
    int id = 0;
    QVariantMap properties;
    QList<MenuEntry> children;

    QString label() const { return properties.value("label").toString(); }
    const MenuEntry* find(const QString& text) const
    {
        if (label() == text)
            return this;
        for (const MenuEntry& child : children) {
            if (const MenuEntry* found = child.find(text))
                return found;
        }
        return nullptr;
    }
};

MenuEntry readMenuEntry(const QDBusArgument& argument)
{
    MenuEntry entry;
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        entry.children << readMenuEntry(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return entry;
}

// The program's tray item as the tray host sees it: the item and its exported menu.
struct TrayItem
{
    QString service;
    QString path;

    static std::optional<TrayItem> registered()
    {
        const QStringList items = registeredTrayItems();
        if (items.isEmpty())
            return std::nullopt;
        const QString& item = items.first();
        const qsizetype slash = item.indexOf('/');
        return TrayItem{item.left(slash), slash >= 0 ? item.mid(slash) : "/StatusNotifierItem"};
    }
    QDBusInterface item() const
    {
        return QDBusInterface(service, path, "org.kde.StatusNotifierItem", DBusMock::bus());
    }
    QDBusInterface menu() const
    {
        const QString menuPath = item().property("Menu").value<QDBusObjectPath>().path();
        return QDBusInterface(service, menuPath, "com.canonical.dbusmenu", DBusMock::bus());
    }
    MenuEntry layout() const
    {
        const QDBusMessage reply = menu().call("GetLayout", 0, -1, QStringList());
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {};
        return readMenuEntry(reply.arguments().at(1).value<QDBusArgument>());
    }
    bool click(const QString& label) const
    {
        const MenuEntry all = layout();
        const MenuEntry* entry = all.find(label);
        return entry && menu().call("Event", entry->id, QString("clicked"),
                                    QVariant::fromValue(QDBusVariant(0)), uint(0))
                                .type() == QDBusMessage::ReplyMessage;
    }
    // The tooltip as the host shows it: its title.
    QString toolTip() const
    {
        QDBusInterface properties(service, path, "org.freedesktop.DBus.Properties", DBusMock::bus());
        const QDBusMessage reply =
            properties.call("Get", QString("org.kde.StatusNotifierItem"), QString("ToolTip"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        const QDBusArgument argument =
            reply.arguments().value(0).value<QDBusVariant>().variant().value<QDBusArgument>();
        QString iconName, title, text;
        argument.beginStructure();
        argument >> iconName;
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0, height = 0;
            QByteArray pixels;
            argument.beginStructure();
            argument >> width >> height >> pixels;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return title;
    }
    // The check of "Keep Awake": 1 on, 0 off, -1 no such item.
    int keepAwakeCheck() const
    {
        const MenuEntry all = layout();
        const MenuEntry* entry = all.find("Keep Awake");
        return entry ? entry->properties.value("toggle-state", -1).toInt() : -1;
    }
};

uint remainingSeconds()
{
    QDBusInterface control("org.stayvane.Stayvane", "/org/stayvane/Stayvane1", "org.stayvane.Stayvane1",
                           DBusMock::bus());
    return control.property("RemainingSeconds").toUInt();
}

// The sway windows (views) of the process, from the compositor's tree.
QList<QJsonObject> swayWindows(qint64 pid)
{
    QList<QJsonObject> windows;
    const Result tree = run("swaymsg", {"-r", "-t", "get_tree"});
    QList<QJsonObject> pending{QJsonDocument::fromJson(tree.output).object()};
    while (!pending.isEmpty()) {
        const QJsonObject node = pending.takeLast();
        if (node.value("pid").toInteger() == pid)
            windows << node;
        for (const char* children : {"nodes", "floating_nodes"}) {
            for (const QJsonValue& child : node.value(children).toArray())
                pending << child.toObject();
        }
    }
    return windows;
}

} // namespace

class WaylandSessionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsUnderSwayAndKeepsAwake()
    {
        QCOMPARE(qEnvironmentVariable("XDG_SESSION_TYPE"), QString("wayland"));
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        auto logind = startLogind();
        QVERIFY(logind);
        const QString binary = qEnvironmentVariable("STAYVANE_BINARY");
        LogReader log;

        QProcess stayvane;
        stayvane.setProcessChannelMode(QProcess::ForwardedChannels);
        stayvane.start(binary, {});
        QVERIFY(stayvane.waitForStarted());
        const qint64 pid = stayvane.processId();

        // The tray item logs the placement line once the application state is up.
        QVERIFY2(waitForLogLine(log, "[INFO] Stayvane initialized") &&
                     waitForLogLine(log, "[INFO] " + waylandPlacementLimitation),
                 qPrintable(log.lines().join('\n')));
        const QStringList lines = log.lines();
        QVERIFY2(lines.contains("[INFO] Virtual display unavailable: no virtual display can be made on this "
                                "Wayland desktop yet (GNOME Shell or the evdi kernel module can make one)"),
                 qPrintable(lines.join('\n')));

        // The tray item reaches swaybar through StatusNotifierItem, and activating it (a
        // click on the icon) opens the panel as a window of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!registeredTrayItems().isEmpty(), 10000);
        const QString item = registeredTrayItems().first();
        const qsizetype slash = item.indexOf('/');
        QDBusInterface trayItem(item.left(slash), slash >= 0 ? item.mid(slash) : "/StatusNotifierItem",
                                "org.kde.StatusNotifierItem", DBusMock::bus());
        QVERIFY(trayItem.call("Activate", 0, 0).type() != QDBusMessage::ErrorMessage);
        QTRY_VERIFY_WITH_TIMEOUT(!swayWindows(pid).isEmpty(), 10000);
        const QJsonObject panel = swayWindows(pid).first();
        QCOMPARE(panel.value("name").toString(), QString("Stayvane"));
        QVERIFY2(panel.value("type").toString() == "floating_con", "the fixed-size panel floats");

        // Keep-awake from the command line: logind's idle and lid-switch inhibitors while
        // active, without a virtual display to need a second lid-switch one.
        QCOMPARE(run(binary, {"--activate"}).exitCode, 0);
        QVERIFY(waitForInhibitorCount(2));
        QStringList held;
        for (const QStringList& inhibitor : logindInhibitors()) {
            QCOMPARE(inhibitor.at(1), QString("Stayvane"));
            QCOMPARE(inhibitor.at(3), QString("block"));
            held << inhibitor.at(0);
        }
        held.sort();
        QCOMPARE(held, (QStringList{"handle-lid-switch", "idle"}));
        QVERIFY(log.contains("[INFO] Activated without a virtual display"));

        QCOMPARE(run(binary, {"--deactivate"}).exitCode, 0);
        QVERIFY(waitForInhibitorCount(0));
        QVERIFY(log.contains("[INFO] Deactivated"));

        QCOMPARE(stayvane.state(), QProcess::Running);
        stayvane.terminate();
        QVERIFY(stayvane.waitForFinished(10000));
        QCOMPARE(stayvane.exitStatus(), QProcess::NormalExit);
    }

    // A StatusNotifierItem host gets the same menu (exported as dbusmenu) and middle click
    // (SecondaryActivate) as an XEmbed tray.
    void trayMenuAndMiddleClickOverStatusNotifierItem()
    {
        auto logind = startLogind();
        QVERIFY(logind);
        QProcess stayvane;
        stayvane.setProcessChannelMode(QProcess::ForwardedChannels);
        stayvane.start(qEnvironmentVariable("STAYVANE_BINARY"), {});
        QVERIFY(stayvane.waitForStarted());
        std::optional<TrayItem> tray;
        QTRY_VERIFY_WITH_TIMEOUT((tray = TrayItem::registered()).has_value(), 10000);

        QTRY_VERIFY_WITH_TIMEOUT(tray->layout().find("Keep Awake For"), 10000);
        const MenuEntry layout = tray->layout();
        QStringList top;
        for (const MenuEntry& entry : layout.children) {
            if (entry.properties.value("type").toString() != "separator")
                top << entry.label();
        }
        QCOMPARE(top, (QStringList{"Keep Awake", "Keep Awake For", "Open Stayvane", "Quit"}));
        QStringList durations;
        for (const MenuEntry& entry : layout.find("Keep Awake For")->children)
            durations << entry.label();
        QCOMPARE(durations, (QStringList{"30 min", "1 h", "2 h", "4 h", "Until\u2026"}));
        QCOMPARE(layout.find("Keep Awake")->properties.value("toggle-type").toString(), QString("checkmark"));
        QCOMPARE(tray->keepAwakeCheck(), 0);
        QTRY_COMPARE(tray->toolTip(), QString("Stayvane: Idle"));

        // Middle click switches keep-awake on and off.
        QVERIFY(tray->item().call("SecondaryActivate", 0, 0).type() == QDBusMessage::ReplyMessage);
        QVERIFY(waitForInhibitorCount(2));
        QTRY_COMPARE(tray->keepAwakeCheck(), 1);
        QVERIFY(tray->item().call("SecondaryActivate", 0, 0).type() == QDBusMessage::ReplyMessage);
        QVERIFY(waitForInhibitorCount(0));
        QTRY_COMPARE(tray->keepAwakeCheck(), 0);

        // The menu's items: the check item, then an activation for two hours.
        QVERIFY(tray->click("Keep Awake"));
        QVERIFY(waitForInhibitorCount(2));
        QTRY_COMPARE(tray->keepAwakeCheck(), 1);
        QVERIFY(tray->click("Keep Awake"));
        QVERIFY(waitForInhibitorCount(0));
        QVERIFY(tray->click("2 h"));
        QVERIFY(waitForInhibitorCount(2));
        QTRY_VERIFY(remainingSeconds() > 7190 && remainingSeconds() <= 7200);
        QTRY_COMPARE(tray->keepAwakeCheck(), 1);
        QTRY_COMPARE(tray->toolTip(), QString("Stayvane: Active \u2014 2:00 left"));

        QVERIFY(tray->click("Quit"));
        QVERIFY(stayvane.waitForFinished(10000));
        QCOMPARE(stayvane.exitCode(), 0);
        QVERIFY(waitForInhibitorCount(0));
    }
};

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "test_wayland_session.moc"
