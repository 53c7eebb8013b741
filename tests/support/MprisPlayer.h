// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace stayvane::test {

// The test-support MPRIS player (support/mpris-player) on the session bus, driven through
// its standard input; stopped when this object goes.
class MprisPlayer
{
public:
    explicit MprisPlayer(const QString& name, const QStringList& options = {})
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(qEnvironmentVariable("STAYVANE_TEST_SUPPORT") + QStringLiteral("/mpris-player"),
                        QStringList{name} + options);
        m_ready = waitForLine(QStringLiteral("ready"));
    }
    ~MprisPlayer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    MprisPlayer(const MprisPlayer&) = delete;
    MprisPlayer& operator=(const MprisPlayer&) = delete;

    bool isReady() const { return m_ready; }
    qint64 processId() const { return m_process.processId(); }

    // Sends one command and waits until the player has carried it out.
    bool send(const QString& command)
    {
        m_process.write(command.toUtf8() + '\n');
        return waitForLine(QStringLiteral("ok"));
    }

    // Waits for this line of output; lines before it are dropped.
    bool waitForLine(const QString& wanted, int timeoutMs = 15000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                if (QString::fromUtf8(m_process.readLine()).trimmed() == wanted)
                    return true;
            }
            if (m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
        }
        return false;
    }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace stayvane::test
