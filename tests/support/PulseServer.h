// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>

namespace stayvane::test {

// The test session's sound server (with-services --pulse or --pipewire), read and changed through
// pactl. The server can be paused, stopped and started again; a server started here is
// stopped when this object goes.
class PulseServer
{
public:
    PulseServer() : m_pid(qEnvironmentVariableIntValue("STAYVANE_PULSE_PID")) {}
    ~PulseServer()
    {
        if (m_startedHere)
            stop();
    }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    static QString pactl(const QStringList& arguments, int* exitCode = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        process.waitForFinished(5000);
        if (exitCode)
            *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // pipewire-pulse rather than pulseaudio (with-services --pipewire).
    static bool isPipeWire()
    {
        return qEnvironmentVariable("STAYVANE_SOUND_SERVER") == QLatin1String("pipewire");
    }

    static QString defaultSink() { return pactl({QStringLiteral("get-default-sink")}); }

    static QJsonArray sinks()
    {
        return QJsonDocument::fromJson(pactl({QStringLiteral("-f"), QStringLiteral("json"),
                                              QStringLiteral("list"), QStringLiteral("sinks")})
                                           .toUtf8())
            .array();
    }

    static QStringList sinkNames()
    {
        QStringList names;
        for (const QJsonValue& sink : sinks())
            names << sink[QStringLiteral("name")].toString();
        return names;
    }

    static QJsonObject sink(const QString& name)
    {
        for (const QJsonValue& sink : sinks())
            if (sink[QStringLiteral("name")].toString() == name)
                return sink.toObject();
        return {};
    }

    // "index\tname\targument" lines of the loaded modules.
    static QStringList modules()
    {
        return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Loads a module and returns its index, or -1.
    static int loadModule(const QString& name, const QString& arguments)
    {
        int exitCode = 0;
        const QString index = pactl({QStringLiteral("load-module"), name, arguments}, &exitCode);
        return exitCode == 0 ? index.toInt() : -1;
    }

    static void unloadModuleOf(const QString& sinkName)
    {
        const int module = sink(sinkName)[QStringLiteral("owner_module")].toInt(-1);
        if (module >= 0)
            pactl({QStringLiteral("unload-module"), QString::number(module)});
    }

    // Plays a second of a loud square wave into playSink while recording from
    // recordSource, and returns the largest sample heard there (0 for silence). Null sinks
    // buffer up to two seconds, so it listens for four and a half.
    static int peakHeard(const QString& playSink, const QString& recordSource)
    {
        const QStringList format = {QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                    QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")};
        QProcess recorder;
        recorder.start(QStringLiteral("parec"), QStringList{QStringLiteral("-d"), recordSource} + format);
        recorder.waitForStarted();
        // Recording runs once the first samples (silence) come in.
        recorder.waitForReadyRead(5000);

        QByteArray wave;
        for (int frame = 0; frame < 44100; ++frame) {
            const qint16 sample = (frame / 50) % 2 ? 16000 : -16000;
            for (int channel = 0; channel < 2; ++channel)
                wave.append(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
        QTemporaryFile waveFile;
        waveFile.open();
        waveFile.write(wave);
        waveFile.flush();
        QProcess player;
        player.start(QStringLiteral("pacat"),
                     QStringList{QStringLiteral("-d"), playSink} + format + QStringList{waveFile.fileName()});

        int peak = 0;
        QByteArray pending;
        QElapsedTimer listening;
        listening.start();
        while (peak < 10000 && listening.elapsed() < 4500) {
            recorder.waitForReadyRead(200);
            pending += recorder.readAllStandardOutput();
            const auto* samples = reinterpret_cast<const qint16*>(pending.constData());
            const qsizetype count = pending.size() / 2;
            for (qsizetype i = 0; i < count; ++i)
                peak = std::max(peak, std::abs(int(samples[i])));
            pending.remove(0, count * 2);
        }
        player.waitForFinished(10000);
        recorder.terminate();
        recorder.waitForFinished(5000);
        return peak;
    }

    pid_t pid() const { return m_pid; }
    void pause() const { ::kill(m_pid, SIGSTOP); }
    void resume() const { ::kill(m_pid, SIGCONT); }

    void stop()
    {
        ::kill(m_pid, SIGCONT);
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 100 && isRunning(m_pid); ++i)
            QThread::msleep(50);
        ::kill(m_pid, SIGKILL);
        for (int i = 0; i < 100 && isRunning(m_pid); ++i)
            QThread::msleep(50);
    }

    // Alive and not a zombie waiting for its parent (the session runner) to reap it.
    static bool isRunning(pid_t pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype end = text.lastIndexOf(')');
        return end >= 0 && end + 2 < text.size() && text[end + 2] != 'Z' && text[end + 2] != 'X';
    }

    // Starts a fresh server with the two sinks on the same socket; true once it answers.
    bool start()
    {
        QProcess process;
        process.start(qEnvironmentVariable("STAYVANE_TEST_SUPPORT") + QStringLiteral("/pulse-server"));
        if (!process.waitForFinished(15000) || process.exitCode() != 0)
            return false;
        // The server's PID comes last, after those of any services started for it.
        m_pid = QString::fromUtf8(process.readAllStandardOutput())
                    .split(QLatin1Char(' '))
                    .last()
                    .trimmed()
                    .toInt();
        m_startedHere = m_pid > 0;
        return m_startedHere;
    }

private:
    pid_t m_pid;
    bool m_startedHere = false;
};

} // namespace stayvane::test
