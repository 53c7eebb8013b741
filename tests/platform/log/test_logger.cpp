// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"
#include "platform/log/LogRateLimit.h"
#include "platform/log/Logger.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace stayvane;

namespace {

// Run as a helper process (STAYVANE_LOG_HELPER set): logs three lines and exits, so that
// each environment gets a logger of its own.
int logThreeLines()
{
    for (int i = 0; i < 3; ++i)
        Logger::shared().info(QStringLiteral("helper line %1").arg(i));
    return 0;
}

// A line name of letters only ("a", "b", ... "ba"): the logger tells sources apart by
// their letters, so that lines named this way come from as many sources.
QString letters(int number)
{
    QString word;
    do {
        word.prepend(QChar('a' + number % 26));
        number /= 26;
    } while (number > 0);
    return word;
}

struct HelperRun
{
    QString stderrText;
    bool finished = false;
};

HelperRun runHelper(const QProcessEnvironment& environment)
{
    QProcess helper;
    QProcessEnvironment env = environment;
    env.insert("STAYVANE_LOG_HELPER", "1");
    helper.setProcessEnvironment(env);
    helper.start(QCoreApplication::applicationFilePath(), {});
    const bool finished = helper.waitForFinished(10000);
    if (!finished)
        helper.kill();
    return {QString::fromUtf8(helper.readAllStandardError()), finished && helper.exitCode() == 0};
}

} // namespace

class LoggerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatsLines_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");
        // 1740821405 is 2025-03-01T09:30:05Z.
        QTest::newRow("info") << int(LogLevel::info) << "Clamshell monitoring started"
                              << "[2025-03-01T09:30:05Z] [INFO] Clamshell monitoring started\n";
        QTest::newRow("error") << int(LogLevel::error) << "Display sleep assertion failed: -2"
                               << "[2025-03-01T09:30:05Z] [ERROR] Display sleep assertion failed: -2\n";
        QTest::newRow("debug") << int(LogLevel::debug) << "x"
                               << "[2025-03-01T09:30:05Z] [DEBUG] x\n";
        QTest::newRow("empty message") << int(LogLevel::info) << ""
                                       << "[2025-03-01T09:30:05Z] [INFO] \n";
        QTest::newRow("line feed kept") << int(LogLevel::info) << "a\nb"
                                        << "[2025-03-01T09:30:05Z] [INFO] a\nb\n";
        QTest::newRow("utf-8 kept") << int(LogLevel::info) << "Café ☕"
                                    << "[2025-03-01T09:30:05Z] [INFO] Café ☕\n";
    }

    void formatsLines()
    {
        QFETCH(int, level);
        QFETCH(QString, message);
        QFETCH(QString, line);
        const QByteArray utf8 = message.toUtf8();
        const std::string formatted = Logger::formatLine(
            static_cast<LogLevel>(level), std::string_view(utf8.constData(), utf8.size()), 1740821405);
        QCOMPARE(QString::fromStdString(formatted), line);
    }

    void fileLivesUnderStateHome()
    {
        QCOMPARE(QString::fromStdString(Logger::shared().logFilePath()),
                 qEnvironmentVariable("XDG_STATE_HOME") + "/Stayvane/Logs/stayvane.log");
    }

    // The folder follows the environment at start: the state home when it is an absolute
    // path, else ~/.local/state, else the runtime folder (private to the user), else none:
    // never a shared temporary folder.
    void logFolderFallsBack_data()
    {
        QTest::addColumn<QByteArray>("stateHome"); // "-": unset
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("runtime");
        QTest::addColumn<QString>("expected");

        QTest::newRow("state home") << QByteArray("/state") << QByteArray("/home/ann") << QByteArray("/run/u")
                                    << "/state/Stayvane/Logs";
        QTest::newRow("relative state home") << QByteArray("state") << QByteArray("/home/ann")
                                             << QByteArray("-") << "/home/ann/.local/state/Stayvane/Logs";
        QTest::newRow("empty state home") << QByteArray("") << QByteArray("/home/ann") << QByteArray("-")
                                          << "/home/ann/.local/state/Stayvane/Logs";
        QTest::newRow("no state home") << QByteArray("-") << QByteArray("/home/ann") << QByteArray("-")
                                       << "/home/ann/.local/state/Stayvane/Logs";
        QTest::newRow("runtime folder only")
            << QByteArray("-") << QByteArray("-") << QByteArray("/run/u") << "/run/u/Stayvane/Logs";
        QTest::newRow("relative home")
            << QByteArray("-") << QByteArray("ann") << QByteArray("/run/u") << "/run/u/Stayvane/Logs";
        QTest::newRow("neither") << QByteArray("-") << QByteArray("-") << QByteArray("-") << "";
        QTest::newRow("empty home") << QByteArray("-") << QByteArray("") << QByteArray("") << "";
    }
    void logFolderFallsBack()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, runtime);
        const auto saved = [](const char* name) {
            return qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("-");
        };
        const auto set = [](const char* name, const QByteArray& value) {
            if (value == "-")
                qunsetenv(name);
            else
                qputenv(name, value);
        };
        const QByteArray savedStateHome = saved("XDG_STATE_HOME");
        const QByteArray savedHome = saved("HOME");
        const QByteArray savedRuntime = saved("XDG_RUNTIME_DIR");
        set("XDG_STATE_HOME", stateHome);
        set("HOME", home);
        set("XDG_RUNTIME_DIR", runtime);
        const QString directory = QString::fromStdString(Logger::defaultLogDirectory());
        set("XDG_STATE_HOME", savedStateHome);
        set("HOME", savedHome);
        set("XDG_RUNTIME_DIR", savedRuntime);
        QTEST(directory, "expected");
    }

    void createsFileThenAppendsAndRecreatesAfterDeletion()
    {
        const QString path = QString::fromStdString(Logger::shared().logFilePath());
        QFile::remove(path);
        Logger::shared().info("first");
        Logger::shared().error("second");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        file.close();
        QCOMPARE(lines.size(), 2);
        const QRegularExpression shape(
            R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[(INFO|ERROR)\] (first|second)$)");
        QVERIFY2(shape.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith("[INFO] first"));
        QVERIFY(lines[1].endsWith("[ERROR] second"));

        QVERIFY(QFile::remove(path));
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        Logger::shared().info("after deletion");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("[INFO] after deletion\n"));
    }

    // Text from outside (device names, D-Bus error texts) cannot start a line of its own
    // or hide what follows it.
    void escapesControlCharacters_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        QTest::newRow("line feed") << "sink\n[2025-01-01T00:00:00Z] [ERROR] forged"
                                   << "sink\\n[2025-01-01T00:00:00Z] [ERROR] forged";
        QTest::newRow("carriage return") << "a\rb"
                                         << "a\\rb";
        QTest::newRow("tab") << "a\tb"
                             << "a\\tb";
        QTest::newRow("escape sequence") << "\x1b[31mred"
                                         << "\\x1b[31mred";
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b"
                             << "a\\x00b";
        QTest::newRow("DEL") << "a\x7f"
                             << "a\\x7f";
        QTest::newRow("C1 next line") << QString("a") + QChar(0x85) + "b"
                                      << "a\\x85b";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                        << "a\\u2028b";
        QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b"
                                             << "a\\u2029b";
        QTest::newRow("printable text kept") << "Café ☕ \\ \"q\""
                                             << "Café ☕ \\ \"q\"";
    }
    void escapesControlCharacters()
    {
        QFETCH(QString, message);
        QFETCH(QString, logged);
        test::LogReader reader;
        Logger::shared().error(message);
        QCOMPARE(reader.lines(), QStringList{"[ERROR] " + logged});
    }

    void qtMessagesBecomeLogLines()
    {
        test::LogReader reader;
        Logger::installQtMessageHandler();
        qWarning("QDBusMarshaller: type %s is not registered", "Foo");
        static const QLoggingCategory category("qt.test.category");
        qCCritical(category) << "two\nlines";
        qInstallMessageHandler(nullptr);
        QCOMPARE(reader.lines(), (QStringList{"[INFO] QDBusMarshaller: type Foo is not registered",
                                              "[ERROR] qt.test.category: two\\nlines"}));
    }

    // Past the size limit the file moves to stayvane.log.1, the older ones one place on, and
    // a new file begins: at most four files of at most the limit each.
    void fileIsCappedWithThreeOldOnes()
    {
        const QString path = QString::fromStdString(Logger::shared().logFilePath());
        const QString payload(500, QChar('r'));
        const int lines = int(4.5 * Logger::maxFileSize / 520);
        for (int i = 0; i < lines; ++i)
            Logger::shared().info(QStringLiteral("%1 %2").arg(letters(i), payload));
        QCOMPARE(QFileInfo::exists(path + ".4"), false);
        for (const QString& old : {path + ".1", path + ".2", path + ".3"}) {
            QVERIFY(QFileInfo(old).size() <= Logger::maxFileSize);
            QVERIFY(QFileInfo(old).size() > Logger::maxFileSize - 1024);
        }
        QVERIFY(QFileInfo(path).size() <= Logger::maxFileSize);
        QFile current(path);
        QVERIFY(current.open(QIODevice::ReadOnly));
        QVERIFY(current.readAll().contains(QStringLiteral("%1 r").arg(letters(lines - 1)).toUtf8()));
        for (const QString& file : {path, path + ".1", path + ".2", path + ".3"})
            QFile::remove(file);
    }

    // Which lines a source may write, and the line that says what it dropped.
    void rateLimitHoldsBackEachSource()
    {
        using namespace std::chrono_literals;
        LogRateLimit limit;
        const auto start = LogRateLimit::Clock::now();
        const auto line = [](int n) { return QStringLiteral("Hold started: job %1 is running").arg(n); };
        for (int i = 0; i < LogRateLimit::burst; ++i)
            QVERIFY(limit.admit(line(i), start).write);
        for (int i = 0; i < 5; ++i)
            QVERIFY(!limit.admit(line(i), start + 500ms).write);
        // Another source is not held back by this one.
        QVERIFY(limit.admit("Hold ended: job 1 is running", start + 500ms).write);
        const LogRateLimit::Verdict later = limit.admit("Deactivated", start + LogRateLimit::interval);
        QVERIFY(later.write);
        QCOMPARE(later.notes, QStringList{"Suppressed 5 lines like: Hold started"});
        QVERIFY(limit.admit(line(99), start + LogRateLimit::interval).write);
        QVERIFY(!limit.admit(line(99), start + LogRateLimit::interval).write);
    }

    void sourceOfALine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("source");
        QTest::newRow("fixed part before a colon") << "Hold started: make is running (PID 12)"
                                                   << "Hold started";
        QTest::newRow("numbers left out") << "Active for 3600 s"
                                          << "Active for  s";
        QTest::newRow("no colon") << "Deactivated"
                                  << "Deactivated";
        QTest::newRow("a name in the fixed part")
            << "Media player org.mpris.MediaPlayer2.vlc did not give its Identity: no"
            << "Media player org.mpris.MediaPlayer.vlc did not ";
    }
    void sourceOfALine()
    {
        QFETCH(QString, message);
        QTEST(LogRateLimit::sourceOf(message), "source");
    }

    // Where the log may go, and what is said when it cannot: at most one line on stderr.
    void filesItDoesNotOwn_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("logFile");   // relative to the temporary folder; empty: none
        QTest::addColumn<QString>("complaint"); // the one stderr line, empty: none
        QTest::newRow("runtime folder without home") << "runtime"
                                                     << "run/Stayvane/Logs/stayvane.log"
                                                     << "";
        QTest::newRow("no folder at all") << "none"
                                          << ""
                                          << "no folder for the log file";
        QTest::newRow("planted symbolic link") << "symlink"
                                               << ""
                                               << "cannot open the log file";
        QTest::newRow("FIFO") << "fifo"
                              << ""
                              << "cannot open the log file";
    }
    void filesItDoesNotOwn()
    {
        QFETCH(QString, setup);
        QFETCH(QString, logFile);
        QFETCH(QString, complaint);
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("HOME");
        env.remove("XDG_STATE_HOME");
        env.remove("XDG_RUNTIME_DIR");
        const QString logs = dir.filePath("state/Stayvane/Logs");
        const QString victim = dir.filePath("victim");
        if (setup == "runtime") {
            QDir().mkpath(dir.filePath("run"));
            env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        } else if (setup == "symlink" || setup == "fifo") {
            env.insert("XDG_STATE_HOME", dir.filePath("state"));
            QDir().mkpath(logs);
            if (setup == "symlink") {
                QFile file(victim);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("untouched\n");
                file.close();
                QVERIFY(QFile::link(victim, logs + "/stayvane.log"));
            } else {
                QCOMPARE(::mkfifo(qPrintable(logs + "/stayvane.log"), 0600), 0);
            }
        }

        const HelperRun run = runHelper(env);

        QVERIFY2(run.finished, qPrintable(run.stderrText));
        const QStringList complaints = run.stderrText.split('\n', Qt::SkipEmptyParts);
        if (complaint.isEmpty()) {
            QCOMPARE(complaints, QStringList());
        } else {
            QCOMPARE(complaints.size(), 1);
            QVERIFY2(complaints[0].contains(complaint), qPrintable(complaints[0]));
        }
        if (!logFile.isEmpty()) {
            QFile file(dir.filePath(logFile));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll().count("helper line"), 3);
            QCOMPARE(QFileInfo(dir.filePath("run/Stayvane")).permissions() & 0x0077, 0);
        }
        if (setup == "symlink") {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("untouched\n"));
        }
    }

    void concurrentLinesStayWhole()
    {
        test::LogReader reader;
        constexpr int threads = 8;
        constexpr int perThread = 400;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t] {
                const QString payload = QString(200, QChar('a' + t));
                for (int i = 0; i < perThread; ++i)
                    Logger::shared().info(QStringLiteral("t%1 %2 %3").arg(t).arg(letters(i), payload));
            });
        for (auto& worker : workers)
            worker.join();

        const QStringList lines = reader.lines();
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression whole(R"(^\[INFO\] t(\d) [a-z]+ ([a-h])\2{199}$)");
        for (const QString& line : lines) {
            const auto match = whole.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
            QCOMPARE(match.captured(2).at(0), QChar('a' + match.captured(1).toInt()));
        }
    }

    // A flood from one source is held back, a long message cut; the file takes neither whole.
    // Last: the line saying what was held back comes with the next line logged.
    void floodsAndLongMessagesAreBounded()
    {
        test::LogReader reader;
        for (int i = 0; i < 1000; ++i)
            Logger::shared().debug(QStringLiteral("Media player org.mpris.MediaPlayer2.x%1 did not give its "
                                                  "PlaybackStatus: error %2")
                                       .arg(i % 3)
                                       .arg(i));
        Logger::shared().error(QString(64 << 20, QChar('e')));
        // The source earns a line a second: on a slow machine the flood itself may take that long.
        const QStringList lines = reader.lines();
        QVERIFY2(lines.size() > LogRateLimit::burst && lines.size() < LogRateLimit::burst + 10,
                 qPrintable(lines.join('\n').right(2000)));
        QCOMPARE(lines.last(), "[ERROR] " + QString(Logger::longestMessage - 1, QChar('e')) + QChar(0x2026));
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("STAYVANE_LOG_HELPER"))
        return logThreeLines();
    QCoreApplication application(argc, argv);
    LoggerTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_logger.moc"
