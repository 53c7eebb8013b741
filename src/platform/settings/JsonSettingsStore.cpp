// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/settings/JsonSettingsStore.h"

#include "platform/log/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

namespace stayvane {

JsonSettingsStore::JsonSettingsStore(QString filePath) : m_filePath(std::move(filePath))
{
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
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::shared().error(
            QStringLiteral("Cannot read settings file %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    const QByteArray content = file.readAll();
    file.close();

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        m_values = document.object();
        return;
    }
    const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                        : QStringLiteral("not a JSON object");
    const QString asidePath = m_filePath + QStringLiteral(".corrupt");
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
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void JsonSettingsStore::setValue(const QString& key, const QJsonValue& value)
{
    m_values.insert(key, value);
    changed();
}

void JsonSettingsStore::removeValue(const QString& key)
{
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
    const QFileInfo info(m_filePath);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        Logger::shared().error(
            QStringLiteral("Cannot write settings file %1: %2").arg(m_filePath, file.errorString()));
        return;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(m_values).toJson(QJsonDocument::Indented));
    if (!file.commit())
        Logger::shared().error(
            QStringLiteral("Cannot write settings file %1: %2").arg(m_filePath, file.errorString()));
}

} // namespace stayvane
