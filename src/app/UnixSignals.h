// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

namespace stayvane {

// Turns SIGINT, SIGTERM and SIGHUP into a clean quit of the event loop, so that
// everything held for the user is released by its owner.
class UnixSignals : public QObject
{
    Q_OBJECT
public:
    // Call before any thread starts, so that only this object ever sees those signals.
    static void blockQuitSignals();

    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void quitRequested();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace stayvane
