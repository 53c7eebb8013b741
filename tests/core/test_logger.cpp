// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogReader.h"
#include "platform/log/Logger.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <thread>
#include <vector>

using namespace stayvane;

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
        // The space after the level stays even when no text follows it.
        QTest::newRow("empty message") << int(LogLevel::info) << ""
                                       << "[2025-03-01T09:30:05Z] [INFO] \n";
        // formatLine passes a line feed through. The escaping tested in escapesControlCharacters
        // takes place elsewhere on the way to the file.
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
        // Needs a name of its own, because the string_view below points into it and does not keep
        // it alive.
        const QByteArray utf8 = message.toUtf8();
        const std::string formatted = Logger::formatLine(
            static_cast<LogLevel>(level), std::string_view(utf8.constData(), utf8.size()), 1740821405);
        QCOMPARE(QString::fromStdString(formatted), line);
    }

    // Compares with the variable as the test was started, so XDG_STATE_HOME has to be set to an
    // absolute path for the run.
    void fileLivesUnderStateHome()
    {
        QCOMPARE(QString::fromStdString(Logger::shared().logFilePath()),
                 qEnvironmentVariable("XDG_STATE_HOME") + "/Stayvane/Logs/stayvane.log");
    }

    // The folder follows the environment at start: the state home when it is an absolute
    // path, else ~/.local/state, else the temporary folder.
    void logFolderFallsBack_data()
    {
        QTest::addColumn<QByteArray>("stateHome"); // "-": unset
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected");

        QTest::newRow("state home") << QByteArray("/state") << QByteArray("/home/ann")
                                    << "/state/Stayvane/Logs";
        QTest::newRow("relative state home")
            << QByteArray("state") << QByteArray("/home/ann") << "/home/ann/.local/state/Stayvane/Logs";
        QTest::newRow("empty state home")
            << QByteArray("") << QByteArray("/home/ann") << "/home/ann/.local/state/Stayvane/Logs";
        QTest::newRow("no state home")
            << QByteArray("-") << QByteArray("/home/ann") << "/home/ann/.local/state/Stayvane/Logs";
        QTest::newRow("neither") << QByteArray("-") << QByteArray("-") << "/tmp/Stayvane/Logs";
        QTest::newRow("empty home") << QByteArray("-") << QByteArray("") << "/tmp/Stayvane/Logs";
    }
    void logFolderFallsBack()
    {
        QFETCH(QByteArray, stateHome);
        QFETCH(QByteArray, home);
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
        set("XDG_STATE_HOME", stateHome);
        set("HOME", home);
        const QString directory = QString::fromStdString(Logger::defaultLogDirectory());
        set("XDG_STATE_HOME", savedStateHome);
        set("HOME", savedHome);
        QTEST(directory, "expected");
    }

    void createsFileThenAppendsAndRecreatesAfterDeletion()
    {
        const QString path = QString::fromStdString(Logger::shared().logFilePath());
        // Removes what earlier tests logged, so that the file holds exactly the two lines written
        // next.
        QFile::remove(path);
        Logger::shared().info("first");
        Logger::shared().error("second");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Skipping empty parts drops the piece behind the final line feed, so two logged lines
        // count as two.
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        file.close();
        QCOMPARE(lines.size(), 2);
        // Checks only the shape of the time stamp, as the lines carry the current time.
        const QRegularExpression shape(
            R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] \[(INFO|ERROR)\] (first|second)$)");
        QVERIFY2(shape.match(lines[0]).hasMatch(), qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith("[INFO] first"));
        QVERIFY(lines[1].endsWith("[ERROR] second"));

        QVERIFY(QFile::remove(path));
        // The folder goes as well as the file, so the logger has to create both again for the next
        // line.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        Logger::shared().info("after deletion");
        // The QFile was closed above, so this opens the path anew and finds the recreated file,
        // not the deleted one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().endsWith("[INFO] after deletion\n"));
    }

    // Writes 8 times 400 lines at the same time and checks that none is lost, cut or mixed with
    // another.
    void concurrentLinesStayWhole()
    {
        test::LogReader reader;
        constexpr int threads = 8;
        constexpr int perThread = 400;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t] {
                // Each thread repeats a letter of its own, so thread 3 writes 200 times "d". A
                // piece of another thread's line would stand out.
                const QString payload = QString(200, QChar('a' + t));
                for (int i = 0; i < perThread; ++i)
                    Logger::shared().info(QStringLiteral("t%1 %2 %3").arg(t).arg(i).arg(payload));
            });
        // All threads have to be done before the file is read, or the count could fall short.
        for (auto& worker : workers)
            worker.join();

        const QStringList lines = reader.lines();
        QCOMPARE(lines.size(), threads * perThread);
        // The first letter is captured and has to repeat 199 times, which makes the 200 of the
        // payload.
        const QRegularExpression whole(R"(^\[INFO\] t(\d) \d+ ([a-h])\2{199}$)");
        for (const QString& line : lines) {
            const auto match = whole.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line.left(80)));
            // Ties the payload to the thread number in the same line: "t3" has to go with "d".
            QCOMPARE(match.captured(2).at(0), QChar('a' + match.captured(1).toInt()));
        }
    }
};

QTEST_GUILESS_MAIN(LoggerTest)
#include "test_logger.moc"
