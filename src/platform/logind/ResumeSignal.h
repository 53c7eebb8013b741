// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace stayvane {

// Runs `resumed` on the main thread each time logind says that a suspend has ended
// (PrepareForSleep false), for as long as this object lives.
class ResumeSignal : public QObject
{
    Q_OBJECT
public:
    ResumeSignal(const QDBusConnection& systemBus, std::function<void()> resumed, QObject* parent = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    std::function<void()> m_resumed;
};

} // namespace stayvane
