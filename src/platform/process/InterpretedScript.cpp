// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process/InterpretedScript.h"

#include <QRegularExpression>
#include <QSet>

namespace stayvane {
namespace {

bool isInterpreter(const QString& program)
{
    static const QRegularExpression interpreters(QStringLiteral(
        "^(sh|bash|dash|zsh|ksh|mksh|fish|python|pypy|perl|node|nodejs|ruby|php|lua|luajit|tclsh|Rscript)"
        "[0-9.]*$"));
    return interpreters.match(program).hasMatch();
}

// Options after which no script file follows: the code comes inline, as a module or on
// standard input. Short options may come together: `bash -ec CODE`, `perl -ne CODE`.
bool runsNoScriptFile(const QString& program, const QByteArray& option)
{
    static const QSet<QByteArray> options{"-c", "-m", "--eval", "--print", "--command", "-"};
    // Elsewhere `-e` is a flag of its own: exit on error (shells), ignore the environment
    // (python).
    const bool evaluates =
        program.startsWith(QLatin1String("perl")) || program.startsWith(QLatin1String("ruby")) ||
        program.startsWith(QLatin1String("node")) || program.startsWith(QLatin1String("php")) ||
        program.startsWith(QLatin1String("lua"));
    if (options.contains(option) || (evaluates && (option == "-e" || option == "-E")))
        return true;
    if (option.size() < 3 || option.startsWith("--") || !option.startsWith('-'))
        return false;
    return option.endsWith('c') || (evaluates && option.endsWith('e'));
}

// Options whose value is the next word.
bool takesValue(const QByteArray& option)
{
    static const QSet<QByteArray> options{"-o", "-O",        "--rcfile", "--init-file", "-W", "-X",
                                          "-r", "--require", "--import", "--loader",    "-I", "-C"};
    return options.contains(option);
}

// A script read through a descriptor (`bash <(curl ...)`, `bash /dev/fd/3`) has no file
// name of its own: "3" would match whatever the list holds by that name.
QString scriptFileName(const QByteArray& path)
{
    if (path.startsWith("/dev/fd/") || path.startsWith("/proc/"))
        return {};
    return QString::fromLocal8Bit(path.mid(path.lastIndexOf('/') + 1));
}

} // namespace

QString interpretedScript(const QString& program, const QList<QByteArray>& arguments)
{
    if (!isInterpreter(program))
        return {};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& word = arguments.at(i);
        if (word == "--")
            return i + 1 < arguments.size() ? scriptFileName(arguments.at(i + 1)) : QString();
        if (runsNoScriptFile(program, word))
            return {};
        if (!word.startsWith('-') && !word.startsWith('+'))
            return word.isEmpty() ? QString() : scriptFileName(word);
        if (takesValue(word))
            ++i;
    }
    return {};
}

} // namespace stayvane
