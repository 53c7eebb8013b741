// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

namespace stayvane {

// Notices that this process's session or system bus connection is gone. libdbus drops a
// connection it cannot read (a message carrying more descriptors than the process may
// open, say), and Qt never makes its default connections again: the program has to start
// anew to reconnect. Checked every checkInterval; a connection that never was is not
// reported.
class BusConnectionWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{2};

    explicit BusConnectionWatch(QObject* parent = nullptr);

Q_SIGNALS:
    // "session" or "system", once.
    void lost(const QString& bus);

private:
    void check();

    bool m_sessionWasConnected;
    bool m_systemWasConnected;
    QTimer m_timer;
};

} // namespace stayvane
