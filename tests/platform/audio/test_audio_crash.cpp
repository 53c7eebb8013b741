// SPDX-License-Identifier: GPL-3.0-or-later

// A process killed while routing audio: the next start of the real program removes the
// combined sink it left and puts the user's output back.
#include "LogReader.h"
#include "PulseServer.h"
#include "platform/audio/AudioPlatform.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/AudioService.h"

#include <QProcess>
#include <QTest>
#include <csignal>

using namespace stayvane;
using namespace stayvane::test;

namespace {

const QString key = QStringLiteral("audioOriginalOutputDeviceID");

std::optional<QJsonValue> storedKey()
{
    return JsonSettingsStore(JsonSettingsStore::defaultFilePath()).value(key);
}

} // namespace

class AudioCrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void restartAfterKillRestoresTheOutput()
    {
        const QString aggregate = AudioService::aggregateDeviceUID;
        const qint64 speakers = audioDeviceIdentifier("speakers");

        // Both processes draw nothing: the offscreen platform keeps xkbcommon's X11 keymap
        // reading (flagged by strict string checks of sanitized runs) out of the way, while
        // the program's own X11 connections still have the session's display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

        QProcess router;
        router.setProcessEnvironment(environment);
        router.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        router.start(qEnvironmentVariable("STAYVANE_ROUTING_PROCESS"));
        QVERIFY(router.waitForReadyRead(15000));
        QCOMPARE(router.readAllStandardOutput().trimmed(), QByteArray("routing"));
        QCOMPARE(PulseServer::defaultSink(), aggregate);
        QCOMPARE(storedKey(), QJsonValue(speakers));

        ::kill(router.processId(), SIGKILL);
        QVERIFY(router.waitForFinished(5000));
        // What the killed process leaves behind.
        QCOMPARE(PulseServer::defaultSink(), aggregate);

        LogReader log;
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(qEnvironmentVariable("STAYVANE_BINARY"));
        QTRY_VERIFY_WITH_TIMEOUT(!log.lines().filter(QStringLiteral("Stayvane initialized")).isEmpty(),
                                 15000);

        QCOMPARE(PulseServer::defaultSink(), QStringLiteral("speakers"));
        QVERIFY(!PulseServer::sinkNames().contains(aggregate));
        QCOMPARE(PulseServer::modules().filter(QStringLiteral("module-combine-sink")), QStringList());
        QCOMPARE(storedKey(), std::nullopt);
        const QStringList lines = log.lines();
        const qsizetype removed = lines.indexOf("[INFO] Removed leftover aggregate device " + aggregate);
        const qsizetype recovered = lines.indexOf(
            QStringLiteral("[INFO] Recovering audio state: restoring original device %1").arg(speakers));
        QVERIFY2(removed >= 0 && recovered > removed, qPrintable(lines.join(QLatin1Char('\n'))));
        // The private session has no lid, which the lid monitor reports as an error.
        QStringList errors = lines.filter(QStringLiteral("[ERROR]"));
        errors.removeAll(QStringLiteral("[ERROR] No lid state service (UPower or logind) in this session"));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(AudioCrashTest)
#include "test_audio_crash.moc"
