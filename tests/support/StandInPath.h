// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace stayvane::test {

// Replaces PATH, while it lives, with a folder of stand-ins for desktop tools. Each
// stand-in records its name and arguments in "<name>.started" next to that folder when
// it runs (with shell built-ins only, as nothing else is on that PATH).
class StandInPath
{
public:
    StandInPath() : m_oldPath(qgetenv("PATH"))
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("bin"));
        qputenv("PATH", binPath().toLocal8Bit());
    }
    ~StandInPath() { qputenv("PATH", m_oldPath); }
    StandInPath(const StandInPath&) = delete;
    StandInPath& operator=(const StandInPath&) = delete;

    QString binPath() const { return m_dir.filePath(QStringLiteral("bin")); }

    void install(const QString& name, bool executable = true)
    {
        installScript(name, QStringLiteral("printf '%s\\n' %1 \"$@\" > '%2'\n").arg(name, startedPath(name)),
                      executable);
    }

    // A stand-in running the given shell commands.
    void installScript(const QString& name, const QString& commands, bool executable = true)
    {
        QFile script(binPath() + QLatin1Char('/') + name);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + commands.toLocal8Bit());
        script.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        script.setPermissions(permissions);
    }

    QString startedPath(const QString& name) const
    {
        return m_dir.filePath(name + QStringLiteral(".started"));
    }

    // "name arg1 arg2" for each stand-in that ran.
    QStringList started() const
    {
        QStringList runs;
        for (const QString& file : QDir(m_dir.path()).entryList({QStringLiteral("*.started")}, QDir::Files)) {
            QFile record(m_dir.filePath(file));
            if (record.open(QIODevice::ReadOnly))
                runs << QString::fromLocal8Bit(record.readAll())
                            .trimmed()
                            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        return runs;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace stayvane::test
