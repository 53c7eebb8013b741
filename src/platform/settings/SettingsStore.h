// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace stayvane {

// A per-user key-value store with the read conversions of a typed defaults store:
// numeric reads of anything unconvertible give 0, a boolean read of text gives "absent".
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<QJsonValue> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    virtual void removeValue(const QString& key) = 0;

    // Writes between beginBatch() and endBatch() reach storage once, at endBatch().
    virtual void beginBatch() = 0;
    virtual void endBatch() = 0;

    std::optional<QString> stringForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    std::optional<bool> boolForKey(const QString& key) const;
    // The strings of an array; other items, and a value that is no array, are left out.
    QStringList stringListForKey(const QString& key) const;

    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setInteger(const QString& key, qint64 value) { setValue(key, value); }
    void setDouble(const QString& key, double value) { setValue(key, value); }
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setStringList(const QString& key, const QStringList& value);
};

class SettingsBatch
{
public:
    explicit SettingsBatch(SettingsStore& store) : m_store(store) { m_store.beginBatch(); }
    ~SettingsBatch() { m_store.endBatch(); }
    SettingsBatch(const SettingsBatch&) = delete;
    SettingsBatch& operator=(const SettingsBatch&) = delete;

private:
    SettingsStore& m_store;
};

} // namespace stayvane
