// SPDX-License-Identifier: GPL-3.0-or-later

// The media trigger's rules on the fake platform: which players hold, the label, and the
// grace a player gets while it plays in silence.
#include "FakeMedia.h"
#include "services/MediaPlaybackWatcher.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using namespace stayvane::test;
using namespace std::chrono_literals;

namespace {

MediaPlayer player(const QString& name, bool playing, bool silent = false, const QString& id = {})
{
    return {id.isEmpty() ? QStringLiteral("org.mpris.MediaPlayer2.") + name : id, name, playing, silent};
}

} // namespace

class MediaPlaybackWatcherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void watchesOnlyWhileEnabled()
    {
        FakeMedia media;
        media.current = {player(QStringLiteral("Firefox"), true)};
        MediaPlaybackWatcher watcher(media);
        QVERIFY(!media.watching);
        QVERIFY(!watcher.isHolding());

        QSignalSpy changes(&watcher, &MediaPlaybackWatcher::holdingChanged);
        watcher.setEnabled(true);
        QVERIFY(media.watching);
        QVERIFY(watcher.isHolding());
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("Firefox is playing"));
        QCOMPARE(changes.count(), 1);

        // The same players again change nothing.
        media.setPlayers(media.current);
        QCOMPARE(changes.count(), 1);

        media.setPlayers({player(QStringLiteral("Firefox"), false)});
        QVERIFY(!watcher.isHolding());
        QCOMPARE(watcher.holdingLabel(), QString());

        media.setPlayers({player(QStringLiteral("Firefox"), true)});
        watcher.setEnabled(false);
        QVERIFY(!media.watching);
        QVERIFY(!watcher.isHolding());
        QCOMPARE(changes.count(), 4);
    }

    void label_data()
    {
        QTest::addColumn<QList<MediaPlayer>>("players");
        QTest::addColumn<QString>("label");
        const QString firefox = QStringLiteral("Firefox");
        const QString mpv = QStringLiteral("mpv");
        QTest::newRow("none") << QList<MediaPlayer>{} << QString();
        QTest::newRow("paused and stopped") << QList{player(firefox, false), player(mpv, false)} << QString();
        QTest::newRow("one of two") << QList{player(mpv, false), player(firefox, true)}
                                    << QStringLiteral("Firefox is playing");
        QTest::newRow("two, by name") << QList{player(mpv, true), player(firefox, true)}
                                      << QStringLiteral("Firefox and mpv are playing");
        QTest::newRow("two windows of one player") << QList{player(firefox, true, false, QStringLiteral("a")),
                                                            player(firefox, true, false, QStringLiteral("b"))}
                                                   << QStringLiteral("Firefox is playing");
        QTest::newRow("three") << QList{player(QStringLiteral("VLC"), true), player(mpv, true),
                                        player(firefox, true)}
                               << QStringLiteral("Firefox, mpv and VLC are playing");
        QTest::newRow("silent ones still count at first")
            << QList{player(firefox, true, true)} << QStringLiteral("Firefox is playing");
    }

    void label()
    {
        QFETCH(QList<MediaPlayer>, players);
        QFETCH(QString, label);
        FakeMedia media;
        media.current = players;
        MediaPlaybackWatcher watcher(media);
        watcher.setEnabled(true);
        QCOMPARE(watcher.holdingLabel(), label);
        QCOMPARE(watcher.isHolding(), !label.isEmpty());
    }

    void silencePastTheGraceNoLongerCounts()
    {
        FakeMedia media;
        MediaPlaybackWatcher watcher(media, 300ms);
        watcher.setEnabled(true);
        const MediaPlayer mpv = player(QStringLiteral("mpv"), true);
        media.setPlayers({player(QStringLiteral("Firefox"), true, true), mpv});
        QCOMPARE(watcher.holdingLabel(), QStringLiteral("Firefox and mpv are playing"));
        QTRY_COMPARE(watcher.holdingLabel(), QStringLiteral("mpv is playing"));

        // Heard again, it counts again; silent again, it gets a fresh grace.
        media.setPlayers({player(QStringLiteral("Firefox"), true)});
        QVERIFY(watcher.isHolding());
        media.setPlayers({player(QStringLiteral("Firefox"), true, true)});
        QVERIFY(watcher.isHolding());
        QTRY_VERIFY(!watcher.isHolding());

        // A silent player that stops and plays again (still silent) starts a fresh grace too.
        // (Changes this close together may be applied a moment later.)
        media.setPlayers({player(QStringLiteral("Firefox"), false, true)});
        media.setPlayers({player(QStringLiteral("Firefox"), true, true)});
        QTRY_VERIFY(watcher.isHolding());
        QTRY_VERIFY(!watcher.isHolding());
    }

    // A player flipping between playing and paused as fast as the bus carries it costs a
    // few updates a second, and the state it ends in is applied.
    void stormIsAppliedAFewTimesASecond()
    {
        FakeMedia media;
        MediaPlaybackWatcher watcher(media);
        watcher.setEnabled(true);
        QSignalSpy changes(&watcher, &MediaPlaybackWatcher::holdingChanged);
        for (int flip = 0; flip <= 10000; ++flip)
            media.setPlayers({player(QStringLiteral("Firefox"), flip % 2 == 0)});
        QCOMPARE(changes.count(), ChangeThrottle::defaultRunsPerSecond);
        QVERIFY(!watcher.isHolding());
        QTRY_COMPARE(changes.count(), ChangeThrottle::defaultRunsPerSecond + 1);
        QVERIFY(watcher.isHolding());
    }
};

QTEST_GUILESS_MAIN(MediaPlaybackWatcherTest)
#include "test_media_playback_watcher.moc"
