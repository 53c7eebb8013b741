// SPDX-License-Identifier: GPL-3.0-or-later

// The MPRIS backend against python MPRIS players on the private bus, and the silent-stream
// rule against the session's real sound server.
#include "LogReader.h"
#include "MprisPlayer.h"
#include "PulseServer.h"
#include "platform/audio/PulseStreams.h"
#include "platform/media/LinuxMedia.h"
#include "services/MediaPlaybackWatcher.h"

#include <QDBusConnection>
#include <QDataStream>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;
using namespace std::chrono_literals;

namespace {

constexpr int waitMs = 15000;

std::optional<MediaPlayer> findPlayer(const MediaPlatform& media, const QString& id)
{
    for (const MediaPlayer& player : media.players())
        if (player.id == id)
            return player;
    return std::nullopt;
}

// "name playing|paused silent|audible" per player, for one comparison of everything.
QStringList summary(const MediaPlatform& media)
{
    QStringList lines;
    for (const MediaPlayer& player : media.players())
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(player.id, player.name,
                          player.playing ? QStringLiteral("playing") : QStringLiteral("idle"),
                          player.silent ? QStringLiteral("silent") : QStringLiteral("audible"));
    return lines;
}

// Seconds of silence as a WAV file: 8 kHz, mono, 16 bits.
bool writeSilence(const QString& path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 rate = 8000, bytes = rate * 2 * static_cast<quint32>(seconds);
    QByteArray header;
    QDataStream out(&header, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    return file.write(header) == header.size() && file.write(QByteArray(bytes, '\0')) == bytes;
}

// The sound server's sink inputs of an application, as pactl lists them.
QJsonArray sinkInputsOf(const QString& application)
{
    QJsonArray found;
    const QJsonArray all =
        QJsonDocument::fromJson(PulseServer::pactl({QStringLiteral("-f"), QStringLiteral("json"),
                                                    QStringLiteral("list"), QStringLiteral("sink-inputs")})
                                    .toUtf8())
            .array();
    for (const QJsonValue& input : all)
        if (input[QStringLiteral("properties")][QStringLiteral("application.name")].toString() == application)
            found.append(input);
    return found;
}

std::unique_ptr<LinuxMedia> linuxMedia()
{
    return std::make_unique<LinuxMedia>(QDBusConnection::sessionBus(), std::make_unique<PulseStreams>());
}

} // namespace

class LinuxMediaTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void playersComeChangeAndGo()
    {
        // Found by the first listing of names...
        MprisPlayer vlc(QStringLiteral("vlc"),
                        {QStringLiteral("--identity"), QStringLiteral("VLC media player"),
                         QStringLiteral("--status"), QStringLiteral("Playing")});
        QVERIFY(vlc.isReady());
        auto media = linuxMedia();
        int changes = 0;
        media->start([&] { ++changes; });
        const QString vlcId = QStringLiteral("org.mpris.MediaPlayer2.vlc");
        QTRY_COMPARE_WITH_TIMEOUT(summary(*media), QStringList{vlcId + " VLC media player playing audible"},
                                  waitMs);

        // ...and by the name's arrival; without an Identity, the name says who it is.
        auto mpv =
            std::make_unique<MprisPlayer>(QStringLiteral("mpv.instance42"),
                                          QStringList{QStringLiteral("--status"), QStringLiteral("Paused")});
        QVERIFY(mpv->isReady());
        const QString mpvId = QStringLiteral("org.mpris.MediaPlayer2.mpv.instance42");
        QTRY_COMPARE_WITH_TIMEOUT(
            summary(*media),
            (QStringList{mpvId + " mpv idle audible", vlcId + " VLC media player playing audible"}), waitMs);

        for (const QString status : {"Stopped", "Playing", "Paused"}) {
            QVERIFY(mpv->send(QStringLiteral("status ") + status));
            QTRY_COMPARE_WITH_TIMEOUT(findPlayer(*media, mpvId)->playing, status == QLatin1String("Playing"),
                                      waitMs);
        }

        // Gone from the bus: by giving the name up, and by ending.
        QVERIFY(vlc.send(QStringLiteral("release")));
        QTRY_COMPARE_WITH_TIMEOUT(summary(*media), QStringList{mpvId + " mpv idle audible"}, waitMs);
        const int changesBefore = changes;
        mpv.reset();
        QTRY_COMPARE_WITH_TIMEOUT(summary(*media), QStringList(), waitMs);
        QVERIFY(changes > changesBefore);

        media->stop();
        MprisPlayer late(QStringLiteral("late"), {QStringLiteral("--status"), QStringLiteral("Playing")});
        QVERIFY(late.isReady());
        QVERIFY(media->players().isEmpty());
    }

    void wrongTypedStatusIsRefused()
    {
        LogReader log;
        MprisPlayer player(QStringLiteral("odd"),
                           {QStringLiteral("--identity"), QStringLiteral("Odd\nPlayer\x01"),
                            QStringLiteral("--status"), QStringLiteral("Playing")});
        QVERIFY(player.isReady());
        auto media = linuxMedia();
        media->start([] {});
        const QString id = QStringLiteral("org.mpris.MediaPlayer2.odd");
        QTRY_COMPARE_WITH_TIMEOUT(summary(*media), QStringList{id + " Odd Player playing audible"}, waitMs);

        QVERIFY(player.send(QStringLiteral("wrong-status")));
        QTRY_VERIFY_WITH_TIMEOUT(!findPlayer(*media, id)->playing, waitMs);
        QVERIFY(player.send(QStringLiteral("wrong-status")));
        QVERIFY(player.send(QStringLiteral("status Playing")));
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id)->playing, waitMs);
        // One line for the refused value, not one per signal.
        QCOMPARE(
            log.lines().filter(QStringLiteral("Media player refused")),
            QStringList{"[ERROR] Media player refused: org.mpris.MediaPlayer2.odd PlaybackStatus has the "
                        "wrong type (expected s, got i)"});
    }

    void silentStreamsEndTheHoldAfterTheGrace_data()
    {
        QTest::addColumn<QString>("silence");
        QTest::addColumn<QString>("sound");
        QTest::newRow("corked") << "cork"
                                << "uncork";
        QTest::newRow("muted") << "mute"
                               << "unmute";
        QTest::newRow("volume 0") << "volume 0"
                                  << "volume 100";
        // What a mute key does: the whole output, not the stream.
        QTest::newRow("sink muted") << "sink-mute"
                                    << "sink-unmute";
        QTest::newRow("sink at volume 0") << "sink-volume 0"
                                          << "sink-volume 100";
    }

    void silentStreamsEndTheHoldAfterTheGrace()
    {
        QFETCH(QString, silence);
        QFETCH(QString, sound);
        MprisPlayer player(QStringLiteral("firefox"),
                           {QStringLiteral("--identity"), QStringLiteral("Firefox"),
                            QStringLiteral("--status"), QStringLiteral("Playing")});
        QVERIFY(player.isReady());
        auto media = linuxMedia();
        MediaPlaybackWatcher watcher(*media, 300ms);
        watcher.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.holdingLabel(), QStringLiteral("Firefox is playing"), waitMs);

        // The stream is played by a child of the player's process.
        QVERIFY(
            player.send(QStringLiteral("stream ") + qEnvironmentVariable("STAYVANE_MEDIA_STREAM_CLIENT")));
        QVERIFY(player.waitForLine(QStringLiteral("stream: ready")));
        QVERIFY(player.send(QStringLiteral("stream-send ") + silence));
        QVERIFY(player.waitForLine(QStringLiteral("stream: done ") + silence));
        const QString id = QStringLiteral("org.mpris.MediaPlayer2.firefox");
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id)->silent, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isHolding(), waitMs);

        QVERIFY(player.send(QStringLiteral("stream-send ") + sound));
        QVERIFY(player.waitForLine(QStringLiteral("stream: done ") + sound));
        QTRY_VERIFY_WITH_TIMEOUT(!findPlayer(*media, id)->silent, waitMs);
        // The watcher applies a player's changes a moment later, however many came.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isHolding(), waitMs);
    }

    // mpv, like every native PipeWire client, names its process on its client only: the
    // stream is matched to the player through that.
    void nativePipeWireStreamsAreMatchedThroughTheirClient()
    {
        if (!PulseServer::isPipeWire())
            QSKIP("pw-play is a client of PipeWire itself");
        QTemporaryDir dir;
        const QString silence = dir.filePath(QStringLiteral("silence.wav"));
        QVERIFY(writeSilence(silence, 120));
        MprisPlayer player(QStringLiteral("mpv"), {QStringLiteral("--status"), QStringLiteral("Playing")});
        QVERIFY(player.isReady());
        auto media = linuxMedia();
        MediaPlaybackWatcher watcher(*media, 300ms);
        watcher.setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.holdingLabel(), QStringLiteral("mpv is playing"), waitMs);

        QVERIFY(player.send(QStringLiteral("stream pw-play ") + silence));
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputsOf(QStringLiteral("pw-play")).size(), 1, waitMs);
        const QJsonObject stream = sinkInputsOf(QStringLiteral("pw-play")).at(0).toObject();
        QVERIFY(!stream[QStringLiteral("properties")].toObject().contains(
            QStringLiteral("application.process.id")));
        const QString index = QString::number(stream[QStringLiteral("index")].toInt());

        PulseServer::pactl({QStringLiteral("set-sink-input-mute"), index, QStringLiteral("1")});
        const QString id = QStringLiteral("org.mpris.MediaPlayer2.mpv");
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id)->silent, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isHolding(), waitMs);

        PulseServer::pactl({QStringLiteral("set-sink-input-mute"), index, QStringLiteral("0")});
        QTRY_VERIFY_WITH_TIMEOUT(!findPlayer(*media, id)->silent, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isHolding(), waitMs);
    }

    // Runs last: it stops the session's sound server and starts another.
    void withoutTheSoundServerAPlayerCountsUntilItIsBack()
    {
        MprisPlayer player(QStringLiteral("mpv"), {QStringLiteral("--status"), QStringLiteral("Playing")});
        QVERIFY(player.isReady());
        auto media = linuxMedia();
        media->start([] {});
        QVERIFY(
            player.send(QStringLiteral("stream ") + qEnvironmentVariable("STAYVANE_MEDIA_STREAM_CLIENT")));
        QVERIFY(player.waitForLine(QStringLiteral("stream: ready")));
        QVERIFY(player.send(QStringLiteral("stream-send cork")));
        const QString id = QStringLiteral("org.mpris.MediaPlayer2.mpv");
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id) && findPlayer(*media, id)->silent, waitMs);

        PulseServer().stop();
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id) && !findPlayer(*media, id)->silent, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id) && findPlayer(*media, id)->playing, waitMs);

        // A server started again is found without any change of the player.
        PulseServer server;
        QVERIFY(server.start());
        QVERIFY(
            player.send(QStringLiteral("stream ") + qEnvironmentVariable("STAYVANE_MEDIA_STREAM_CLIENT")));
        QVERIFY(player.waitForLine(QStringLiteral("stream: ready")));
        QVERIFY(player.send(QStringLiteral("stream-send cork")));
        QTRY_VERIFY_WITH_TIMEOUT(findPlayer(*media, id)->silent, waitMs);
    }
};

QTEST_GUILESS_MAIN(LinuxMediaTest)
#include "test_linux_media.moc"
