// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbus/DBusCall.h"
#include "platform/keys/KGlobalAccelShortcut.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>
#include <QTest>

using namespace stayvane;

namespace {

// Generous: the machine may be busy with other tests.
constexpr int waitMs = 15000;

const KeyEvent superShiftC{54, modifierFlag::command | modifierFlag::shift};
// Keys of its own for each test: kglobalaccel keeps keys of an inactive action for it.
const KeyEvent superShiftV{55, modifierFlag::command | modifierFlag::shift};
constexpr int metaShiftC = (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_C).toCombined();
constexpr int metaShiftV = (Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_V).toCombined();
constexpr int metaK = (Qt::MetaModifier | Qt::Key_K).toCombined();

QVariantList callAccel(const QString& path, const QString& interface, const QString& method,
                       const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall("org.kde.kglobalaccel", path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, waitMs);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments() : QVariantList{};
}

QVariantList callRegistry(const QString& method, const QVariantList& arguments = {})
{
    return callAccel("/kglobalaccel", "org.kde.KGlobalAccel", method, arguments);
}

QString componentPath(const QString& component)
{
    return qvariant_cast<QDBusObjectPath>(callRegistry("getComponent", {component}).value(0)).path();
}

// False also while kglobalaccel does not know the component (yet).
bool isActive(const QString& component)
{
    const QString path = componentPath(component);
    return !path.isEmpty() && callAccel(path, "org.kde.kglobalaccel.Component", "isActive").value(0).toBool();
}

QVariant keyList(int key)
{
    return QVariant::fromValue(QList<int>{key});
}

} // namespace

// KDE's global shortcut service: a real kglobalaccel5 on the test's bus and X server, where
// it grabs the keys itself as KWin does on Wayland.
class KGlobalAccelShortcutTest : public QObject
{
    Q_OBJECT

    QProcess m_daemon;

    bool startDaemon()
    {
        m_daemon.start(QStringLiteral("kglobalaccel5"), QStringList());
        return m_daemon.waitForStarted(waitMs) &&
               QTest::qWaitFor(
                   [] { return dbus::nameHasOwner(QDBusConnection::sessionBus(), "org.kde.kglobalaccel"); },
                   waitMs);
    }

    void stopDaemon()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(waitMs))
            m_daemon.kill();
        m_daemon.waitForFinished(waitMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qDBusRegisterMetaType<QList<int>>();
        QVERIFY(startDaemon());
    }

    void cleanupTestCase() { stopDaemon(); }

    void registersAsKdeProgramsDo()
    {
        int presses = 0;
        KGlobalAccelShortcut shortcut(QDBusConnection::sessionBus(), "org.stayvane.First", "Stayvane",
                                      nullptr);
        shortcut.start(superShiftC, [&presses](const KeyEvent& event) {
            QCOMPARE(event.keyCode, superShiftC.keyCode);
            ++presses;
        });
        QCOMPARE(shortcut.state(), GlobalKeys::waiting);
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalKeys::received, waitMs);
        QCOMPARE(shortcut.shortcut().keys, "Meta+Shift+C");
        QCOMPARE(shortcut.shortcut().settings, "System Settings → Shortcuts → Stayvane");
        // What System Settings shows: the keys, and the default to reset them to.
        const QStringList action{"org.stayvane.First", "toggle-keep-awake", "Stayvane", "Keep awake on/off"};
        QCOMPARE(qdbus_cast<QList<int>>(callRegistry("shortcut", {action}).value(0)), QList<int>{metaShiftC});
        QCOMPARE(qdbus_cast<QList<int>>(callRegistry("defaultShortcut", {action}).value(0)),
                 QList<int>{metaShiftC});

        // A real key press, grabbed by kglobalaccel.
        QCOMPARE(QProcess::execute("xdotool", {"key", "super+shift+c"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(presses, 1, waitMs);

        // kglobalaccel started again (with KWin): registered again.
        stopDaemon();
        QVERIFY(startDaemon());
        QTRY_VERIFY_WITH_TIMEOUT(isActive("org.stayvane.First"), waitMs);

        // Switched off: listed still, with the keys kept for the next start, but inactive.
        shortcut.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!isActive("org.stayvane.First"), waitMs);
        QCOMPARE(qdbus_cast<QList<int>>(callRegistry("shortcut", {action}).value(0)), QList<int>{metaShiftC});
    }

    // Keys another action holds are not taken; the user picks ours in System Settings.
    void keysHeldElsewhere()
    {
        const QStringList other{"org.example.Other", "grab", "Other", "Grab it"};
        callRegistry("doRegister", {other});
        QCOMPARE(
            qdbus_cast<QList<int>>(callRegistry("setShortcut", {other, keyList(metaShiftV), 2u}).value(0)),
            QList<int>{metaShiftV});

        int changes = 0;
        KGlobalAccelShortcut shortcut(QDBusConnection::sessionBus(), "org.stayvane.Second", "Stayvane",
                                      [&changes] { ++changes; });
        shortcut.start(superShiftV, [](const KeyEvent&) {});
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalKeys::notBound, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.shortcut().takenBy, "“Grab it” (Other)", waitMs);
        QCOMPARE(shortcut.shortcut().keys, "Meta+Shift+V");

        // As System Settings does it.
        const QStringList ours{"org.stayvane.Second", "toggle-keep-awake", "Stayvane", "Keep awake on/off"};
        const int before = changes;
        callRegistry("setForeignShortcut", {ours, keyList(metaK)});
        QTRY_COMPARE_WITH_TIMEOUT(shortcut.state(), GlobalKeys::received, waitMs);
        QCOMPARE(shortcut.shortcut().keys, "Meta+K");
        QCOMPARE(shortcut.shortcut().takenBy, "");
        QVERIFY(changes > before);
    }
};

QTEST_GUILESS_MAIN(KGlobalAccelShortcutTest)
#include "test_kglobalaccel_shortcut.moc"
