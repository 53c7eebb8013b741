// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "FakePlatform.h"
#include "LogReader.h"
#include "core/AppState.h"
#include "platform/session/LinuxSession.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;

namespace {
const QString testApplicationId = QStringLiteral("org.stayvane.Stayvane");
}
using test::FakeApp;
using test::FakePlatform;
using test::LogReader;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class LoginItemTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;
    QString autostartDirectory() const { return m_config.filePath("autostart"); }
    QString entryPath() const { return autostartDirectory() + "/org.stayvane.Stayvane.desktop"; }

    // AppState on fake power, with the real XDG autostart session.
    struct Fixture : FakeApp
    {
        explicit Fixture(const QString& autostart)
        {
            auto real = std::make_unique<LinuxSession>(testApplicationId, autostart,
                                                       QCoreApplication::applicationFilePath());
            session = real.get();
            fake.platform.session = std::move(real);
            start();
        }
        LinuxSession* session;
    };

private Q_SLOTS:
    void init()
    {
        QFile::remove(entryPath());
        QFile::remove(autostartDirectory());
        QDir(autostartDirectory()).removeRecursively();
    }

    void togglingWritesAndRemovesTheAutostartEntry()
    {
        Fixture fixture(autostartDirectory());
        AppState& state = *fixture.state;
        QVERIFY(!state.isLaunchAtLoginEnabled());
        QSignalSpy announced(&state, &ObservableObject::willChange);
        LogReader log;

        state.toggleLaunchAtLogin();
        QVERIFY(state.isLaunchAtLoginEnabled());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(log.lines(), QStringList{"[INFO] Launch at login: true"});
        const QByteArray entry = readFile(entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));
        QVERIFY(QDir(autostartDirectory()).entryList(QDir::Files | QDir::Hidden) ==
                QStringList{"org.stayvane.Stayvane.desktop"}); // no temporary file left behind

        log.reset();
        state.toggleLaunchAtLogin();
        QVERIFY(!state.isLaunchAtLoginEnabled());
        QVERIFY(!QFile::exists(entryPath()));
        QCOMPARE(announced.size(), 2);
        QCOMPARE(log.lines(), QStringList{"[INFO] Launch at login: false"});
    }

    void aHiddenEntryCountsAsOffAndIsRegisteredAgain()
    {
        QDir().mkpath(autostartDirectory());
        writeFile(entryPath(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/true\nHidden=true\n");
        Fixture fixture(autostartDirectory());
        QCOMPARE(fixture.session->loginItemStatus(), LoginItemStatus::notRegistered);
        LogReader log;
        fixture.state->toggleLaunchAtLogin();
        QCOMPARE(fixture.session->loginItemStatus(), LoginItemStatus::enabled);
        QVERIFY(!readFile(entryPath()).contains("Hidden"));
        QCOMPARE(log.lines(), QStringList{"[INFO] Launch at login: true"});
    }

    void anUnwritableFolderIsLoggedAndChangesNothing()
    {
        // A file where the folder should be stops even root.
        writeFile(autostartDirectory(), "not a folder");
        Fixture fixture(autostartDirectory());
        QSignalSpy announced(fixture.state.get(), &ObservableObject::willChange);
        LogReader log;
        fixture.state->toggleLaunchAtLogin();
        // Announced all the same: a switch the click flipped reads the real state back.
        QCOMPARE(announced.size(), 1);
        QCOMPARE(log.lines(), QStringList{"[ERROR] Launch at login toggle failed: Cannot create the folder " +
                                          autostartDirectory()});
        QVERIFY(!fixture.state->isLaunchAtLoginEnabled());
    }

    void anUnremovableEntryIsLogged()
    {
        QDir().mkpath(entryPath()); // a folder in place of the entry: exists, cannot be removed as a file
        Fixture fixture(autostartDirectory());
        QCOMPARE(fixture.session->loginItemStatus(), LoginItemStatus::notFound);
        LogReader log;
        fixture.state->toggleLaunchAtLogin(); // not enabled, so it registers, which fails
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("[ERROR] Launch at login toggle failed: Cannot write " +
                                               entryPath()));
    }

    void execLinesQuoteThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");

        QTest::newRow("plain") << "/usr/bin/stayvane"
                               << "Exec=\"/usr/bin/stayvane\"";
        QTest::newRow("space") << "/opt/my apps/stayvane"
                               << "Exec=\"/opt/my apps/stayvane\"";
        QTest::newRow("shell characters") << "/opt/a\"b`c$d/stayvane"
                                          << "Exec=\"/opt/a\\\\\"b\\\\`c\\\\$d/stayvane\"";
        QTest::newRow("backslash") << "/opt/a\\b/stayvane"
                                   << "Exec=\"/opt/a\\\\\\\\b/stayvane\"";
        QTest::newRow("field code") << "/opt/100%u/stayvane"
                                    << "Exec=\"/opt/100%%u/stayvane\"";
    }

    void execLinesQuoteThePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        const auto entry = LinuxSession::desktopEntry(path);
        QVERIFY(entry);
        QVERIFY2(QString::fromUtf8(*entry).split('\n').contains(exec), entry->constData());
    }

    void aPathThatCannotBeAnExecLineIsRefused()
    {
        QCOMPARE(LinuxSession::desktopEntry("/opt/a\nExec=/bin/evil"), std::nullopt);
        LinuxSession session(testApplicationId, autostartDirectory(), "/opt/a\nb");
        QString error;
        QCOMPARE(session.registerLoginItem(error), -EINVAL);
        QVERIFY(!QFile::exists(entryPath()));
    }

    void showInTaskbarSetsTheTaskbarListing()
    {
        QTemporaryDir dir;
        FakeApp app(dir.filePath("settings.json"));
        FakePlatform& fake = app.fake;
        JsonSettingsStore& store = app.store;
        AppState& state = app.start();
        QCOMPARE(fake.session->listing, TaskbarListing::hidden);
        QCOMPARE(fake.session->listingCalls, 1);

        state.setShowInTaskbar(true);
        QCOMPARE(fake.session->listing, TaskbarListing::listed);
        state.setShowInTaskbar(true); // the same value still applies and saves
        QCOMPARE(fake.session->listingCalls, 3);
        QCOMPARE(store.boolForKey("showInDock"), std::optional(true));

        FakeApp second(dir.filePath("settings.json"));
        second.start();
        QCOMPARE(second.fake.session->listing, TaskbarListing::listed);
    }

    void awaitingApprovalRegistersAgain()
    {
        FakeApp app;
        FakePlatform& fake = app.fake;
        AppState& state = app.start();
        fake.session->status = LoginItemStatus::requiresApproval;
        fake.session->statusAfterRegister = LoginItemStatus::requiresApproval;
        LogReader log;
        state.toggleLaunchAtLogin();
        QCOMPARE(fake.session->calls, QStringList{"register"});
        QCOMPARE(log.lines(), QStringList{"[INFO] Launch at login: false"});
    }
};

QTEST_MAIN(LoginItemTest)
#include "test_login_item.moc"
