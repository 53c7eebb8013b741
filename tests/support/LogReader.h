// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/log/Logger.h"

#include <QFile>
#include <QStringList>

namespace stayvane::test {

// Reads the lines the logger appended to its file since this reader was made (or reset).
// The messages come without the "[timestamp] " prefix, so "[INFO] Deactivated".
class LogReader
{
public:
    LogReader() { reset(); }

    void reset() { m_offset = QFile(path()).size(); }

    QStringList lines() const
    {
        QFile file(path());
        QStringList result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        file.seek(qMin(m_offset, file.size()));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const qsizetype end = line.indexOf(QStringLiteral("] "));
            result.append(end >= 0 ? line.mid(end + 2) : line);
        }
        return result;
    }

    bool contains(const QString& taggedMessage) const { return lines().contains(taggedMessage); }

private:
    static QString path() { return QString::fromStdString(Logger::shared().logFilePath()); }
    qint64 m_offset = 0;
};

} // namespace stayvane::test
