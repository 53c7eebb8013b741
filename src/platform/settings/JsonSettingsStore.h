// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/settings/SettingsStore.h"

#include <QJsonObject>

namespace stayvane {

// The settings file: one JSON object, replaced atomically (temporary file + rename, mode
// 0600) on every write, compact and never larger than a file it would read (1 MiB): a
// store too big for that is not written. Nothing is written before the first change. A file that is not a
// JSON object is moved aside to "<file>.corrupt" so the user's data is never overwritten.
class JsonSettingsStore : public SettingsStore
{
public:
    explicit JsonSettingsStore(QString filePath);

    static QString defaultFilePath();

    std::optional<QJsonValue> value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void removeValue(const QString& key) override;
    void beginBatch() override;
    void endBatch() override;

    const QString& filePath() const { return m_filePath; }

private:
    void load();
    void changed();
    void write();

    QString m_filePath;
    QJsonObject m_values;
    int m_batchDepth = 0;
    bool m_dirty = false;
};

} // namespace stayvane
