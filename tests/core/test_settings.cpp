// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"
#include "core/AppSettings.h"
#include "platform/settings/JsonSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace stayvane;

namespace {

// Exercises the JSON settings store and the AppSettings and DisplayConfig types read from it,
// using real files below a temporary folder. A typical case writes raw bytes with writeFile(),
// opens a store on them, loads, and compares the result, the file on disk and sometimes the log.
// The tests cover three areas: how odd values convert or fall back to defaults, what becomes of
// files that cannot be used, and how saving treats folders, links, permissions and unknown keys.
// init() removes the settings folder before each test function and each table row, so a case
// starts without a settings file or a copy kept aside.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // The parent folder has to be made here because init() removes it and QFile does not create
    // folders. The file closes when the helper returns, so a store built afterwards reads complete
    // content.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One folder below the temporary directory, so that the creation and the mode of the settings
    // folder itself can be tested.
    QString path() const { return m_dir.filePath("stayvane/settings.json"); }

private Q_SLOTS:
    // Removing the whole folder also clears a ".corrupt" copy, which would otherwise satisfy the
    // checks of a later row.
    void init() { QDir(m_dir.filePath("stayvane")).removeRecursively(); }

    void defaultPathFollowsXdgConfigHome()
    {
        // Relies on XDG_CONFIG_HOME being set for the test run; if it were unset, the expected
        // path would shrink to "/stayvane/settings.json".
        QCOMPARE(JsonSettingsStore::defaultFilePath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/stayvane/settings.json");
    }

    void readsStoredValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("hiDPI");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("hotkey");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("dock");
        QTest::addColumn<bool>("launch");

        QTest::newRow("empty store gives the defaults")
            << QByteArray("{}") << "manual"
            << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
        // The display is accepted or replaced as a whole. Rate 0 discards the usable 2560x1440 as
        // well, and hiDPI returns to its default of true although false is stored.
        QTest::newRow("rate 0 replaces the whole display, stored hiDPI too")
            << QByteArray(
                   R"({"displayWidth":2560,"displayHeight":1440,"displayRefreshRate":0,"displayHiDPI":false})")
            << "manual"
            << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
        // The label cuts the rate's fraction off instead of rounding: 59.94 is shown as 59Hz,
        // while the stored value keeps its fraction.
        QTest::newRow("valid display used exactly")
            << QByteArray(
                   R"({"displayWidth":1280,"displayHeight":800,"displayRefreshRate":59.94,"displayHiDPI":false})")
            << "manual"
            << "1280x800 @ 59Hz" << false << true << false << true << false << false;
        // One bad member is enough: width -5 also discards the height of 800.
        QTest::newRow("negative width falls back")
            << QByteArray(R"({"displayWidth":-5,"displayHeight":800,"displayRefreshRate":60})") << "manual"
            << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
        // Numeric text may carry a leading blank, as " 720" does. The rate of 75.5 appears as 75
        // in the label, and the absent hiDPI key leaves the default of true.
        QTest::newRow("numbers stored as text convert")
            << QByteArray(R"({"displayWidth":"1280","displayHeight":" 720","displayRefreshRate":"75.5"})")
            << "manual"
            << "1280x720 @ 75Hz" << true << true << false << true << false << false;
        QTest::newRow("auto mode") << QByteArray(R"({"operationMode":"auto"})") << "auto"
                                   << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
        QTest::newRow("mode text is case-sensitive")
            << QByteArray(R"({"operationMode":"Auto"})") << "manual"
            << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
        QTest::newRow("mode of another type")
            << QByteArray(R"({"operationMode":1})") << "manual"
            << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
        QTest::newRow("booleans stored")
            << QByteArray(R"({"notificationsEnabled":false,"hotkeyEnabled":true,"restoreLastConfig":false,)"
                          R"("showInDock":true,"autoActivateOnLaunch":true})")
            << "manual"
            << "1920x1080 @ 60Hz" << true << false << true << false << true << true;
        // Text is not read as a boolean, so "false" leaves notifications at their default of true.
        // The numbers 1 and 0 do convert, and the array leaves launch at its default of false.
        QTest::newRow("boolean as text is absent, as number converts")
            << QByteArray(
                   R"({"notificationsEnabled":"false","hotkeyEnabled":1,"showInDock":0,"autoActivateOnLaunch":[]})")
            << "manual"
            << "1920x1080 @ 60Hz" << true << true << true << true << false << false;
        QTest::newRow("wrong types everywhere")
            << QByteArray(
                   R"({"operationMode":null,"displayWidth":{},"displayHeight":[1],"displayRefreshRate":true,)"
                   R"("displayHiDPI":"yes","notificationsEnabled":null})")
            << "manual"
            << "1920x1080 @ 60Hz" << true << true << false << true << false << false;
    }

    // The busy machine's levels: absent keys give the defaults, 0 is a level of its own
    // (the figure left out), and a value out of range gives that key's default.
    void busyLevels_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<qint64>>("levels"); // network, disk, processor, quiet seconds
        QTest::newRow("absent") << QByteArray("{}") << QList<qint64>{102400, 1048576, 50, 300};
        QTest::newRow("0 leaves a figure out")
            << QByteArray(R"({"busyNetworkRate":0,"busyDiskRate":0,"busyProcessorPercent":0})")
            << QList<qint64>{0, 0, 0, 300};
        QTest::newRow("out of range")
            << QByteArray(R"({"busyNetworkRate":-1,"busyProcessorPercent":101,"busyQuietSeconds":0})")
            << QList<qint64>{102400, 1048576, 50, 300};
        QTest::newRow("stored") << QByteArray(R"({"busyDiskRate":"5000000","busyQuietSeconds":6})")
                                << QList<qint64>{102400, 5000000, 50, 6};
    }
    void busyLevels()
    {
        QFETCH(QByteArray, json);
        writeFile(path(), json);
        JsonSettingsStore store(path());
        const BusyThresholds levels = AppSettings::load(store).busyThresholds();
        QTEST((QList<qint64>{qint64(levels.networkRate), qint64(levels.diskRate), levels.processorPercent,
                             std::chrono::duration_cast<std::chrono::seconds>(levels.quietTime).count()}),
              "levels");
    }

    void readsStoredValues()
    {
        QFETCH(QByteArray, json);
        writeFile(path(), json);
        JsonSettingsStore store(path());
        const AppSettings settings = AppSettings::load(store);
        QTEST(settings.automaticMode ? QStringLiteral("auto") : QStringLiteral("manual"), "mode");
        QTEST(settings.displayConfig().label(), "label");
        QTEST(settings.displayConfig().hiDPI, "hiDPI");
        QTEST(settings.notificationsEnabled, "notifications");
        QTEST(settings.hotkeyEnabled, "hotkey");
        QTEST(settings.restoreLastConfig, "restore");
        QTEST(settings.showInTaskbar, "dock");
        QTEST(settings.autoActivateOnLaunch, "launch");
        QCOMPARE(readFile(path()), json); // reading never writes
    }

    void integerReads_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qint64>("expected");
        // The empty array marks a missing key; integerReads() turns it into an empty object.
        QTest::newRow("absent") << QByteArray() << qint64(0);
        // This is 2^32 - 1, which a signed 32-bit integer on the way would not hold.
        QTest::newRow("integer") << QByteArray("4294967295") << qint64(4294967295);
        // This is 2^53 + 1, the first whole number a double cannot represent. A detour through
        // double would give 9007199254740992, so the digits must be kept as an integer from
        // parsing on.
        QTest::newRow("large exact") << QByteArray("9007199254740993") << qint64(9007199254740993);
        QTest::newRow("fraction truncates") << QByteArray("1280.7") << qint64(1280);
        QTest::newRow("text number") << QByteArray("\"73\"") << qint64(73);
        QTest::newRow("text garbage") << QByteArray("\"seventy\"") << qint64(0);
        // Far outside the 64-bit range, where a plain cast from double is undefined in C++; the
        // read has to clamp to the largest qint64.
        QTest::newRow("huge saturates") << QByteArray("1e300") << std::numeric_limits<qint64>::max();
        QTest::newRow("boolean") << QByteArray("true") << qint64(1);
        QTest::newRow("object") << QByteArray("{\"a\":1}") << qint64(0);
    }

    void integerReads()
    {
        QFETCH(QByteArray, stored);
        // The row's bytes are pasted in as the raw JSON value, so the quotes in a text row belong
        // to the data: "73" with its quotes becomes {"k":"73"}. An empty row would leave {"k":},
        // which does not parse, hence the separate {}.
        writeFile(path(), stored.isEmpty() ? QByteArray("{}") : "{\"k\":" + stored + "}");
        JsonSettingsStore store(path());
        QTEST(store.integerForKey("k"), "expected");
    }

    void unparsableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"operationMode\": \"auto\",");
        // Well-formed JSON, but settings are looked up by key, so a root that is not an object
        // counts as unreadable too.
        QTest::newRow("an array") << QByteArray("[1, 2, 3]");
        // The length is given because the first byte is zero; without it QByteArray would stop
        // there and the row would test an empty file.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{}\x01", 6);
    }

    void unparsableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        writeFile(path(), content);
        test::LogReader log;
        {
            JsonSettingsStore store(path());
            const AppSettings settings = AppSettings::load(store);
            QVERIFY(!settings.automaticMode);
            QVERIFY(!QFile::exists(path()));
            QCOMPARE(readFile(path() + ".corrupt"), content);
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.lines().first().startsWith("[ERROR] Settings file is unreadable"));

            store.setBool(QStringLiteral("showInDock"), true);
        }
        QCOMPARE(readFile(path() + ".corrupt"), content);
        QVERIFY(QJsonDocument::fromJson(readFile(path())).object().value("showInDock").toBool());
    }

    // Something that is not the user's regular file is neither read nor followed into a
    // device: start-up goes on with the defaults and keeps it aside, with one error line.
    void filesOfTheWrongKindAreKeptAside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("FIFO") << "fifo"
                              << "is not a regular file";
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "is not a regular file";
        QTest::newRow("larger than any settings") << "large"
                                                  << "is too large";
        QTest::newRow("another user's file") << "foreign"
                                             << "belongs to another user";
    }
    void filesOfTheWrongKindAreKeptAside()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QDir().mkpath(m_dir.filePath("stayvane"));
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(qPrintable(path()), 0600), 0);
        } else if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", path()));
        } else {
            writeFile(path(),
                      "{\"operationMode\": \"auto\"}" + QByteArray(kind == "large" ? 2 << 20 : 0, ' '));
            if (kind == "foreign")
                QCOMPARE(::chown(qPrintable(path()), 65534, 65534), 0);
        }
        test::LogReader log;

        JsonSettingsStore store(path());

        QVERIFY(!AppSettings::load(store).automaticMode);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith("[ERROR] Settings file is unreadable (it " + reason),
                 qPrintable(log.lines().first()));
        QVERIFY(QFileInfo(path() + ".corrupt").exists() || QFileInfo(path() + ".corrupt").isSymLink());
    }

    // A dotfile setup that links the settings file elsewhere keeps working: it is read
    // through the link, and a change replaces the file it points to, not the link.
    void usersOwnLinkIsFollowed()
    {
        const QString target = m_dir.filePath("dotfiles/settings.json");
        writeFile(target, R"({"operationMode": "auto"})");
        QDir().mkpath(m_dir.filePath("stayvane"));
        QVERIFY(QFile::link(target, path()));

        JsonSettingsStore store(path());
        QVERIFY(AppSettings::load(store).automaticMode);
        store.setBool(QStringLiteral("showInDock"), true);

        QVERIFY(QFileInfo(path()).isSymLink());
        QVERIFY(QJsonDocument::fromJson(readFile(target)).object().value("showInDock").toBool());
        QDir(m_dir.filePath("dotfiles")).removeRecursively();
    }

    // A file near the read limit stays readable after our own save; a store that could not
    // be read back is not written at all, and says so.
    void savedFilesStayReadable()
    {
        QJsonObject many;
        for (int i = 0; i < 60000; ++i)
            many.insert(QStringLiteral("k%1").arg(i), i);
        const QByteArray compact = QJsonDocument(many).toJson(QJsonDocument::Compact);
        QVERIFY(compact.size() > 800 * 1024);
        writeFile(path(), compact);
        {
            JsonSettingsStore store(path());
            store.setBool(QStringLiteral("showInDock"), true);
        }
        JsonSettingsStore reread(path());
        QCOMPARE(reread.value("k53999")->toInt(), 53999);
        QCOMPARE(reread.boolForKey(QStringLiteral("showInDock")), std::optional(true));

        test::LogReader log;
        const QByteArray before = readFile(path());
        reread.setString("huge", QString(1 << 20, 'x'));
        QCOMPARE(readFile(path()), before);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith("[ERROR] Cannot save settings"),
                 qPrintable(log.lines().first()));
    }

    // The folder the program makes is private; one the user made keeps its mode.
    void onlyItsOwnFolderIsMadePrivate()
    {
        {
            JsonSettingsStore store(path());
            store.setBool(QStringLiteral("showInDock"), true);
        }
        QCOMPARE(QFileInfo(m_dir.filePath("stayvane")).permissions() & 0x0077, QFileDevice::Permissions());

        QDir(m_dir.filePath("stayvane")).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.filePath("stayvane")));
        QCOMPARE(::chmod(qPrintable(m_dir.filePath("stayvane")), 0755), 0);
        JsonSettingsStore store(path());
        store.setBool(QStringLiteral("showInDock"), true);
        struct stat info
        {};
        QCOMPARE(::stat(qPrintable(m_dir.filePath("stayvane")), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0755u);
    }

    void implausibleDisplayValuesGiveTheDefault_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("rate below 1 Hz") << QByteArray(R"({"displayRefreshRate": 0.5})");
        QTest::newRow("rate above 1000 Hz") << QByteArray(R"({"displayRefreshRate": 1000.5})");
        QTest::newRow("huge rate") << QByteArray(R"({"displayRefreshRate": 1e308})");
        QTest::newRow("width beyond any display") << QByteArray(R"({"displayWidth": 100000})");
        QTest::newRow("huge height") << QByteArray(R"({"displayHeight": 1e300})");
        QTest::newRow("negative width") << QByteArray(R"({"displayWidth": -1920})");
    }
    void implausibleDisplayValuesGiveTheDefault()
    {
        QFETCH(QByteArray, json);
        writeFile(path(), json);
        JsonSettingsStore store(path());
        QCOMPARE(AppSettings::load(store).displayConfig(), DisplayConfig{});
    }

    void nothingIsWrittenBeforeTheFirstChange()
    {
        JsonSettingsStore store(path());
        // Loading fills in defaults in memory only; a run that changes nothing leaves no file
        // behind.
        AppSettings::load(store);
        QVERIFY(!QFile::exists(path()));
    }

    void saveWritesEveryKeyAtomicallyAndPrivately()
    {
        writeFile(path(),
                  R"({"displayWidth":1280,"displayHeight":800,"displayRefreshRate":59.94,"unknown":"kept"})");
        JsonSettingsStore store(path());
        AppSettings settings = AppSettings::load(store);
        settings.showInTaskbar = true;
        settings.save(store);

        const QJsonObject saved = QJsonDocument::fromJson(readFile(path())).object();
        // Every key with a value (no chosen duration, no timed activation) and the unknown key.
        QCOMPARE(saved.size(), 35);
        QVERIFY(!saved.contains("activationDuration") && !saved.contains("lastActiveUntil") &&
                !saved.contains("audioOriginalOutputDeviceID"));
        QCOMPARE(saved.value("audioCaptureSinkWanted"), QJsonValue(false));
        QCOMPARE(saved.value("lowBatteryPercent").toInteger(), 20);
        QCOMPARE(saved.value("triggerAppNames"), QJsonValue(QJsonArray()));
        // A file of an earlier version lacks the newer keys: they get their defaults.
        QCOMPARE(saved.value("virtualDisplayOnActivation"), QJsonValue(false));
        QCOMPARE(saved.value("notifyAutomaticRows"), QJsonValue(false));
        QCOMPARE(saved.value("operationMode").toString(), "manual");
        QCOMPARE(saved.value("displayWidth").toInteger(), 1280);
        QCOMPARE(saved.value("displayHeight").toInteger(), 800);
        QCOMPARE(saved.value("displayRefreshRate").toDouble(), 59.94);
        QCOMPARE(saved.value("displayHiDPI").toBool(), true);
        QCOMPARE(saved.value("showInDock").toBool(), true);
        QCOMPARE(saved.value("unknown").toString(), "kept");
        QCOMPARE(QFileInfo(path()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QDir(m_dir.filePath("stayvane")).entryList(QDir::Files), QStringList{"settings.json"});

        JsonSettingsStore reread(path());
        QCOMPARE(AppSettings::load(reread).displayConfig(), settings.displayConfig());
    }

    void displayConfigKeyedEncoding()
    {
        const DisplayConfig config{2560, 1440, 120.0, false};
        QCOMPARE(DisplayConfig::decode(config.encode()), config);
        QCOMPARE(config.label(), "2560x1440 @ 120Hz");

        QJsonObject missing = config.encode();
        missing.remove("hiDPI");
        // Decoding is all or nothing: without hiDPI there is no result at all, rather than a
        // config with the default filled in.
        QVERIFY(!DisplayConfig::decode(missing));
        QJsonObject wrongType = config.encode();
        // Stricter than loading from the store, where a width of "1280" stored as text converts.
        wrongType.insert("width", "2560");
        QVERIFY(!DisplayConfig::decode(wrongType));
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
