// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings/JsonSettingsStore.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/OwnedFile.h"
#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cerrno>

namespace stayvane {
namespace {

// Far above any real settings file; a device or a runaway file is refused, not read. What
// is written is held to it too: a file saved must be readable at the next start.
constexpr qint64 maxFileSize = 1 << 20;

} // namespace

JsonSettingsStore::JsonSettingsStore(QString filePath) : m_filePath(std::move(filePath))
{
    // Loaded here once; value() afterwards answers from memory and does not see later edits to the
    // file.
    load();
}

QString JsonSettingsStore::defaultFilePath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.startsWith(QLatin1Char('/')))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/stayvane/settings.json");
}

void JsonSettingsStore::load()
{
    // Followed where it is a link: a dotfile setup may keep the file elsewhere.
    const ReadResult read = readOwnedFile(m_filePath, maxFileSize, {.followSymlink = true});
    // No content and no error means there is no file yet: the store starts empty, without a log
    // entry.
    if (!read.content && read.error.isEmpty())
        return;
    QString reason = read.error;
    if (read.content) {
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*read.content, &parseError);
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            // The only place where loading fills m_values, so every failed load leaves the store
            // empty.
            m_values = document.object();
            return;
        }
        reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a JSON object");
    } else if (read.status != -EINVAL && read.status != -EFBIG && read.status != -EPERM) {
        // Any status other than the three tested above leaves the file where it is.
        Logger::shared().error(QStringLiteral("Cannot read settings file %1: %2").arg(m_filePath, reason));
        return;
    }
    const QString asidePath = m_filePath + QStringLiteral(".corrupt");
    // QFile::rename() does not replace an existing file, so an earlier .corrupt copy has to go
    // first; only the latest one is kept.
    QFile::remove(asidePath);
    if (QFile::rename(m_filePath, asidePath))
        Logger::shared().error(
            QStringLiteral("Settings file is unreadable (%1); moved it to %2, using defaults")
                .arg(reason, asidePath));
    else
        Logger::shared().error(
            QStringLiteral("Settings file is unreadable (%1) and could not be moved aside").arg(reason));
}

std::optional<QJsonValue> JsonSettingsStore::value(const QString& key) const
{
    const auto found = m_values.constFind(key);
    // A missing key gives nothing, whereas a stored JSON null is returned as a value.
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void JsonSettingsStore::setValue(const QString& key, const QJsonValue& value)
{
    // There is no comparison with the old value: setting an equal one also marks the store dirty
    // and, outside a batch, writes the file.
    m_values.insert(key, value);
    changed();
}

void JsonSettingsStore::removeValue(const QString& key)
{
    // Removing an absent key must not cause a write.
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    changed();
}

void JsonSettingsStore::beginBatch()
{
    ++m_batchDepth;
}

void JsonSettingsStore::endBatch()
{
    // Batches nest and only the outermost end writes: begin, begin, set, end (depth 1), end (depth
    // 0) gives one write. A batch without changes writes nothing, and an end without a begin is
    // ignored.
    if (m_batchDepth > 0 && --m_batchDepth == 0 && m_dirty)
        write();
}

void JsonSettingsStore::changed()
{
    m_dirty = true;
    if (m_batchDepth == 0)
        write();
}

void JsonSettingsStore::write()
{
    m_dirty = false;
    const QString folder = QFileInfo(m_filePath).absolutePath();
    const QByteArray content = QJsonDocument(m_values).toJson(QJsonDocument::Compact);
    QString error;
    int status = 0;
    if (content.size() > maxFileSize) {
        status = -EFBIG;
        error = QStringLiteral("%1 bytes is more than a settings file may hold (%2)")
                    .arg(content.size())
                    .arg(maxFileSize);
    } else if ((status = createPrivateDirectories(folder.toStdString())) != 0) {
        error = QStringLiteral("Cannot create the folder %1").arg(folder);
    } else {
        status = writeFileAtomically(m_filePath, content, QFile::ReadOwner | QFile::WriteOwner, error);
    }
    if (status != 0)
        Logger::shared().error(QStringLiteral("Cannot save settings (status %1): %2").arg(status).arg(error));
}

} // namespace stayvane
