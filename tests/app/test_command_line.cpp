// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

#include <QTest>

using namespace stayvane;
using Action = Command::Action;

Q_DECLARE_METATYPE(Command::Action)

class CommandLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("seconds"); // -1: refused
        QTest::newRow("seconds") << "45s" << qint64(45);
        QTest::newRow("minutes") << "90m" << qint64(5400);
        QTest::newRow("hours") << "2h" << qint64(7200);
        QTest::newRow("combined") << "1h30m" << qint64(5400);
        QTest::newRow("all three") << "1h1m1s" << qint64(3661);
        QTest::newRow("bare number is minutes") << "15" << qint64(900);
        QTest::newRow("upper case") << "2H" << qint64(7200);
        QTest::newRow("a week") << "168h" << qint64(604800);
        QTest::newRow("more than a week") << "169h" << qint64(-1);
        QTest::newRow("zero") << "0m" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("negative") << "-5m" << qint64(-1);
        QTest::newRow("unit only") << "h" << qint64(-1);
        QTest::newRow("wrong order") << "30m1h" << qint64(-1);
        QTest::newRow("unknown unit") << "2d" << qint64(-1);
        QTest::newRow("fraction") << "1.5h" << qint64(-1);
        QTest::newRow("huge") << "99999999999999999999h" << qint64(-1);
    }

    void durations()
    {
        QFETCH(QString, text);
        QFETCH(qint64, seconds);
        const auto parsed = parseDuration(text);
        QCOMPARE(parsed ? parsed->count() : -1, seconds);
    }

    void arguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<bool>("refused");
        QTest::newRow("none runs the tray app") << QStringList() << Action::run << qint64(-1) << false;
        QTest::newRow("activate") << QStringList{"--activate"} << Action::activate << qint64(-1) << false;
        QTest::newRow("activate for")
            << QStringList{"--activate", "--for", "90m"} << Action::activate << qint64(5400) << false;
        QTest::newRow("for before activate")
            << QStringList{"--for=2h", "--activate"} << Action::activate << qint64(7200) << false;
        QTest::newRow("deactivate") << QStringList{"--deactivate"} << Action::deactivate << qint64(-1)
                                    << false;
        QTest::newRow("toggle") << QStringList{"--toggle"} << Action::toggle << qint64(-1) << false;
        QTest::newRow("status") << QStringList{"--status"} << Action::status << qint64(-1) << false;
        QTest::newRow("status as json")
            << QStringList{"--json", "--status"} << Action::status << qint64(-1) << false;
        QTest::newRow("json without status")
            << QStringList{"--toggle", "--json"} << Action::run << qint64(-1) << true;
        QTest::newRow("show") << QStringList{"--show"} << Action::show << qint64(-1) << false;
        QTest::newRow("help") << QStringList{"--help"} << Action::help << qint64(-1) << false;
        QTest::newRow("short help") << QStringList{"-h"} << Action::help << qint64(-1) << false;
        QTest::newRow("version") << QStringList{"--version"} << Action::version << qint64(-1) << false;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << Action::run << qint64(-1) << true;
        QTest::newRow("stray argument") << QStringList{"now"} << Action::run << qint64(-1) << true;
        QTest::newRow("two actions") << QStringList{"--activate", "--toggle"} << Action::run << qint64(-1)
                                     << true;
        QTest::newRow("for without activate")
            << QStringList{"--toggle", "--for", "1h"} << Action::run << qint64(-1) << true;
        QTest::newRow("for alone") << QStringList{"--for", "1h"} << Action::run << qint64(-1) << true;
        QTest::newRow("for without value")
            << QStringList{"--activate", "--for"} << Action::run << qint64(-1) << true;
        QTest::newRow("bad duration")
            << QStringList{"--activate", "--for", "soon"} << Action::run << qint64(-1) << true;
    }

    void whileOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QStringList>("program");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("error");
        QTest::newRow("command after --")
            << QStringList{"--while", "--", "make", "-j4"} << Action::whileCommand
            << QStringList{"make", "-j4"} << qint64(0) << QString();
        QTest::newRow("command without --")
            << QStringList{"--while", "rsync", "-a", "src", "dst"} << Action::whileCommand
            << QStringList{"rsync", "-a", "src", "dst"} << qint64(0) << QString();
        QTest::newRow("the command's own options and --")
            << QStringList{"--while", "--", "sh", "-c", "exit 1", "--", "--toggle"} << Action::whileCommand
            << QStringList{"sh", "-c", "exit 1", "--", "--toggle"} << qint64(0) << QString();
        QTest::newRow("no command") << QStringList{"--while", "--"} << Action::run << QStringList()
                                    << qint64(0) << "option '--while' requires a command";
        QTest::newRow("after another action") << QStringList{"--status", "--while", "true"} << Action::run
                                              << QStringList() << qint64(0) << "only one of";
        QTest::newRow("pid") << QStringList{"--while-pid", "4242"} << Action::whilePid << QStringList()
                             << qint64(4242) << QString();
        QTest::newRow("pid with =") << QStringList{"--while-pid=17"} << Action::whilePid << QStringList()
                                    << qint64(17) << QString();
        QTest::newRow("pid missing") << QStringList{"--while-pid"} << Action::run << QStringList()
                                     << qint64(0) << "requires a process ID";
        for (const char* bad : {"0", "-5", "abc", "12x", "2147483648", "99999999999"})
            QTest::addRow("pid %s", bad) << QStringList{"--while-pid", bad} << Action::run << QStringList()
                                         << qint64(0) << QString("invalid process ID '%1'").arg(bad);
        QTest::newRow("pid and toggle") << QStringList{"--while-pid", "5", "--toggle"} << Action::run
                                        << QStringList() << qint64(0) << "only one of";
        QTest::newRow("for with while") << QStringList{"--for", "1h", "--while", "make"} << Action::run
                                        << QStringList() << qint64(0) << "only goes with '--activate'";
    }

    void whileOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        const Command command = Command::parse(arguments);
        QVERIFY2(error.isEmpty() ? command.error.isEmpty() : command.error.contains(error),
                 qPrintable(command.error));
        if (!error.isEmpty())
            return;
        QTEST(command.action, "action");
        QTEST(command.program, "program");
        QTEST(command.pid, "pid");
    }

    void arguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, refused);
        const Command command = Command::parse(arguments);
        QCOMPARE(!command.error.isEmpty(), refused);
        if (refused)
            return;
        QTEST(command.action, "action");
        QTEST(command.duration ? command.duration->count() : qint64(-1), "seconds");
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
