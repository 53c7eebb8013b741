// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>
#include <chrono>
#include <optional>

namespace stayvane {

// How long the user's keep-awake lasts when switched on: with no end, for a fixed time,
// or until a time of day (the next time the clock shows it).
class ActivationDuration
{
public:
    enum class Kind
    {
        indefinitely,
        fixed,
        untilTime
    };

    ActivationDuration() = default;
    static ActivationDuration fixed(std::chrono::minutes length);
    static ActivationDuration until(QTime time);
    // The fixed lengths offered: 30 min, 1 h, 2 h, 4 h.
    static QList<ActivationDuration> presets();

    Kind kind() const { return m_kind; }
    std::chrono::minutes length() const { return m_length; }
    QTime time() const { return m_time; }

    // "Indefinitely", "30 min", "1 h", "Until 17:30".
    QString label() const;
    // How long from `now` until the end; nothing without an end. A time of day not later
    // than now means that time tomorrow.
    std::optional<std::chrono::seconds> lengthFrom(const QDateTime& now) const;

    // The settings form: "indefinitely", "30m", "until 17:30".
    QString rawValue() const;
    static std::optional<ActivationDuration> fromRawValue(const QString& text);

    bool operator==(const ActivationDuration& other) const = default;

private:
    Kind m_kind = Kind::indefinitely;
    std::chrono::minutes m_length{0};
    QTime m_time;
};

} // namespace stayvane
