// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusMock.h"
#include "FakeApp.h"
#include "Logind.h"
#include "Named.h"
#include "platform/dbus/DBusCall.h"
#include "platform/inhibitors/LinuxInhibitors.h"
#include "platform/logind/LogindInhibitor.h"
#include "services/InhibitorsService.h"
#include "views/InhibitorRow.h"
#include "views/InhibitorsCard.h"
#include "views/MonitorTabView.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>
#include <unistd.h>

using namespace stayvane;
using test::DBusMock;
using test::named;

namespace {

const QString appId = QStringLiteral("org.stayvane.Stayvane");
const QString ourReason = QStringLiteral("Stayvane: kept awake by the user");

std::unique_ptr<DBusMock> startGnomeSession()
{
    return DBusMock::startTemplate(QStringLiteral(GNOME_SESSION_TEMPLATE),
                                   QStringLiteral("org.gnome.SessionManager"), {QStringLiteral("{}")});
}

std::unique_ptr<DBusMock> startPolicyAgent(const QString& parameters = QStringLiteral("{}"))
{
    return DBusMock::startTemplate(QStringLiteral(POLICY_AGENT_TEMPLATE),
                                   QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent"), {parameters});
}

LinuxInhibitors linuxInhibitors()
{
    return LinuxInhibitors(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), appId);
}

// One complete round of asking, or nothing when it did not end in time.
std::optional<InhibitorListing> listAll(LinuxInhibitors& platform, int timeoutMs = 10000)
{
    auto done = std::make_shared<std::optional<InhibitorListing>>();
    platform.listInhibitors([done](const InhibitorListing& listing) {
        if (listing.isComplete())
            *done = listing;
    });
    if (!QTest::qWaitFor([done] { return done->has_value(); }, timeoutMs))
        return std::nullopt;
    return *done;
}

// Another program holding a logind lock for as long as it runs.
struct OtherProgram
{
    OtherProgram(const QString& who, const QString& what, const QString& why)
    {
        process.start(QStringLiteral("systemd-inhibit"),
                      {QStringLiteral("--who=") + who, QStringLiteral("--what=") + what,
                       QStringLiteral("--why=") + why, QStringLiteral("--mode=block"),
                       QStringLiteral("sleep"), QStringLiteral("600")});
        process.waitForStarted();
    }
    ~OtherProgram()
    {
        process.kill();
        process.waitForFinished();
    }
    uint32_t pid() const { return uint32_t(process.processId()); }

    QProcess process;
};

Inhibitor logindRow(const QString& who, const QString& why, const QString& what, uint32_t pid, bool isOurs)
{
    return {QStringLiteral("logind"), who, why, what, QStringLiteral("block"), pid, isOurs};
}

} // namespace

class LinuxInhibitorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsEverySourceWithOursMarked()
    {
        auto logind = test::startLogind();
        auto gnome = startGnomeSession();
        auto kde = startPolicyAgent();
        QVERIFY(logind && gnome && kde);

        LogindInhibitor ours;
        ours.acquire(QDBusConnection::systemBus(), QStringLiteral("sleep:idle"), QStringLiteral("Stayvane"),
                     ourReason);
        QTRY_VERIFY(ours.isHeld());
        OtherProgram firefox(QStringLiteral("Firefox"), QStringLiteral("sleep:idle"),
                             QStringLiteral("playing video"));
        QVERIFY(test::waitForInhibitorCount(2));
        // Our name in another process (a command kept awake without a running instance).
        OtherProgram namesake(QStringLiteral("Stayvane"), QStringLiteral("idle"),
                              QStringLiteral("make is running"));
        QVERIFY(test::waitForInhibitorCount(3));

        gnome->call(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"),
                    {appId, 0u, ourReason, 12u});
        gnome->call(QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"),
                    {QStringLiteral("org.gnome.Totem"), 0u, QStringLiteral("Playing a movie"), 9u});
        const QString agent = QStringLiteral("org.kde.Solid.PowerManagement.PolicyAgent");
        kde->call(agent, QStringLiteral("AddInhibition"),
                  {4u, QStringLiteral("okular"), QStringLiteral("presenting")});
        kde->call(agent, QStringLiteral("AddInhibition"), {1u, appId, ourReason});
        kde->call(agent, QStringLiteral("AddInhibition"), {1u, QString(), QStringLiteral("unnamed")});
        // Ours through KDE's portal, which passes on no name.
        kde->call(agent, QStringLiteral("AddInhibition"), {4u, QString(), ourReason});

        LinuxInhibitors platform = linuxInhibitors();
        const std::optional<InhibitorListing> listing = listAll(platform);
        QVERIFY(listing);
        QCOMPARE(listing->sources, (QStringList{"logind", "GNOME", "KDE"}));
        QHash<QString, InhibitorSourceAnswer> answers;
        for (const InhibitorSourceAnswer& answer : listing->answers)
            answers.insert(answer.source, answer);

        QCOMPARE(answers["logind"].error, QString());
        QCOMPARE(answers["logind"].inhibitors,
                 (QList<Inhibitor>{
                     logindRow("Stayvane", ourReason, "sleep:idle", uint32_t(::getpid()), true),
                     logindRow("Firefox", "playing video", "sleep:idle", firefox.pid(), false),
                     logindRow("Stayvane", "make is running", "idle", namesake.pid(), false),
                 }));
        QCOMPARE(answers["GNOME"].error, QString());
        QCOMPARE(answers["GNOME"].inhibitors,
                 (QList<Inhibitor>{
                     {"GNOME", appId, ourReason, "sleep:idle", "block", 0, true},
                     {"GNOME", "org.gnome.Totem", "Playing a movie", "logout:idle", "block"},
                 }));
        QCOMPARE(answers["KDE"].error, QString());
        QCOMPARE(answers["KDE"].inhibitors, (QList<Inhibitor>{
                                                {"KDE", "okular", "presenting", {}, "block"},
                                                {"KDE", appId, ourReason, {}, "block", 0, true},
                                                {"KDE", {}, "unnamed", {}, "block"},
                                                {"KDE", "Stayvane", ourReason, {}, "block", 0, true},
                                            }));
    }

    // On KDE the desktop's idle actions come from PowerDevil's profiles beside logind's.
    void readsKdeIdleActions()
    {
        auto logind = test::startLogind();
        QVERIFY(logind);
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config));
        const QString profiles = config + QStringLiteral("/powermanagementprofilesrc");
        QFile::remove(profiles);
        QVERIFY(QFile::copy(QStringLiteral(POWERDEVIL_PROFILES), profiles));
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        LinuxInhibitors platform = linuxInhibitors();
        std::optional<QList<SleepSetting>> read;
        platform.readSleepSettings(
            [&](const QList<SleepSetting>& settings, const QString&) { read = settings; });
        QTRY_VERIFY(read);
        qunsetenv("XDG_CURRENT_DESKTOP");
        QFile::remove(profiles);
        const auto kde = [](const char* key, const char* value) { return SleepSetting{"KDE", key, value}; };
        QList<SleepSetting> desktop;
        std::copy_if(read->begin(), read->end(), std::back_inserter(desktop),
                     [](const SleepSetting& setting) { return setting.source != QLatin1String("logind"); });
        QCOMPARE(desktop, (QList<SleepSetting>{kde("[AC][SuspendSession]", "suspend after 900 s"),
                                               kde("[AC][DimDisplay]", "dim after 300 s"),
                                               kde("[AC][DPMSControl]", "screen off after 600 s"),
                                               kde("[Battery][SuspendSession]", "hibernate after 600 s"),
                                               kde("[Battery][DimDisplay]", "dim after 120 s"),
                                               kde("[Battery][DPMSControl]", "screen off after 300 s"),
                                               kde("[LowBattery][DimDisplay]", "dim after 60 s")}));
    }

    // A desktop service that is not running is not started just to be asked, even where it
    // could be activated.
    void absentDesktopServicesAreNotActivated()
    {
        auto logind = test::startLogind();
        QVERIFY(logind);
        const QString marker = QDir::home().filePath(QStringLiteral("activated"));
        // A folder the session bus looks into for services it can start.
        const QString services = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/dbus-1/services");
        QVERIFY(QDir().mkpath(services));
        for (const QString name : {"org.gnome.SessionManager", "org.kde.Solid.PowerManagement.PolicyAgent"}) {
            QFile file(services + QLatin1Char('/') + name + QStringLiteral(".service"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=/usr/bin/touch %2\n")
                           .arg(name, marker)
                           .toUtf8());
        }

        LinuxInhibitors platform = linuxInhibitors();
        const std::optional<InhibitorListing> listing = listAll(platform);
        QVERIFY(listing);
        QCOMPARE(listing->sources, QStringList{QStringLiteral("logind")});
        QCOMPARE(listing->answers.first().error, QString());
        QVERIFY(!QFile::exists(marker));
    }

    void unexpectedAnswerIsAFailure()
    {
        auto logind = DBusMock::startObject(QStringLiteral("org.freedesktop.login1"),
                                            QStringLiteral("/org/freedesktop/login1"),
                                            QStringLiteral("org.freedesktop.login1.Manager"));
        QVERIFY(logind);
        logind->addMethod(QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"),
                          {}, QStringLiteral("a(ss)"), QStringLiteral("ret = [('a', 'b')]"));
        LinuxInhibitors platform = linuxInhibitors();
        const std::optional<InhibitorListing> listing = listAll(platform);
        QVERIFY(listing);
        QCOMPARE(listing->answers.first().error, QStringLiteral("unexpected answer"));
        QVERIFY(listing->answers.first().inhibitors.isEmpty());
    }

    // The panel's service with the desktop's power manager hung: logind's list is shown at
    // once, the desktop's is pending, then reported as not answering.
    void hungServiceIsPendingThenFails()
    {
        auto logind = test::startLogind();
        auto kde = startPolicyAgent(QStringLiteral("{\"silent\": true}"));
        QVERIFY(logind && kde);
        OtherProgram firefox(QStringLiteral("Firefox"), QStringLiteral("sleep"),
                             QStringLiteral("playing video"));
        QVERIFY(test::waitForInhibitorCount(1));

        LinuxInhibitors platform = linuxInhibitors();
        InhibitorsService service(platform);
        service.addWatcher();
        QTRY_COMPARE(service.inhibitors().size(), 1);
        QCOMPARE(service.pendingSources(), QStringList{QStringLiteral("KDE")});
        QVERIFY(service.failures().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(service.failures(),
                                  QStringList{QStringLiteral("KDE: no answer within 25 s")},
                                  dbus::desktopServiceTimeoutMs + 10000);
        QVERIFY(!service.isPending());
        QCOMPARE(service.inhibitors().size(), 1);
        service.removeWatcher();
    }

    // The Monitor tab asks while it is shown and stops asking once hidden.
    void monitorTabAsksOnlyWhileVisible()
    {
        auto logind = test::startLogind();
        QVERIFY(logind);
        OtherProgram firefox(QStringLiteral("Firefox"), QStringLiteral("sleep:idle"),
                             QStringLiteral("playing video"));
        QVERIFY(test::waitForInhibitorCount(1));

        test::FakeApp app;
        app.fake.platform.inhibitors = std::make_unique<LinuxInhibitors>(linuxInhibitors());
        MonitorTabView view(app.start());
        view.resize(288, 900);
        logind->clearCalls();
        view.show();
        QTRY_COMPARE(named<InhibitorsCard>(view, "inhibitorsCard").rows().size(), 1);
        QCOMPARE(named<InhibitorsCard>(view, "inhibitorsCard").rows().first()->who(),
                 QStringLiteral("Firefox"));
        QCOMPARE(named<InhibitorsCard>(view, "inhibitorsCard").sleepBlockedText(),
                 QStringLiteral("Sleep is blocked by Firefox: playing video"));
        QCOMPARE(logind->methodCalls(QStringLiteral("ListInhibitors")).size(), 1);

        view.hide();
        const auto& service = app.state->inhibitorsService();
        QTRY_VERIFY(!service.isPending());
        const qsizetype asked = logind->methodCalls(QStringLiteral("ListInhibitors")).size();
        bool markerSeen = false;
        QTimer::singleShot(InhibitorsService::refreshIntervalMs * 3 / 2,
                           [&markerSeen] { markerSeen = true; });
        QTRY_VERIFY_WITH_TIMEOUT(markerSeen, InhibitorsService::refreshIntervalMs * 3);
        QCOMPARE(logind->methodCalls(QStringLiteral("ListInhibitors")).size(), asked);

        // Shown again, it asks at once.
        view.show();
        QTRY_COMPARE(logind->methodCalls(QStringLiteral("ListInhibitors")).size(), asked + 1);
    }
};

QTEST_MAIN(LinuxInhibitorsTest)
#include "test_linux_inhibitors.moc"
