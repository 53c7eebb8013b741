// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace stayvane {

// Notices that this process's session or system bus connection is gone. libdbus drops a
// connection it cannot read (a message carrying more descriptors than the process may
// open, say), and Qt never makes its default connections again: the program has to start
// anew to reconnect. libdbus tells of the end with its own local Disconnected signal, so
// nothing is polled; a connection that never was is not reported.
class BusConnectionWatch : public QObject
{
    Q_OBJECT
public:
    explicit BusConnectionWatch(QObject* parent = nullptr);

Q_SIGNALS:
    // "session" or "system", once.
    void lost(const QString& bus);

private Q_SLOTS:
    void sessionDisconnected();
    void systemDisconnected();

private:
    bool m_sessionLost = false;
    bool m_systemLost = false;
};

} // namespace stayvane
