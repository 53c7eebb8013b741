// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeInhibitors.h"
#include "services/InhibitorsService.h"

#include <QSignalSpy>
#include <QTest>

using namespace stayvane;
using test::FakeInhibitors;

namespace {

constexpr std::chrono::milliseconds shortInterval(20);

Inhibitor inhibitor(const QString& who, const QString& what, const QString& mode, bool isOurs = false)
{
    return {QStringLiteral("logind"), who, QStringLiteral("because"), what, mode, 4242, isOurs};
}

} // namespace

class InhibitorsServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void asksOnlyWhileWatched()
    {
        FakeInhibitors platform;
        InhibitorsService service(platform, nullptr, shortInterval);
        service.addWatcher();
        service.addWatcher();
        QTRY_VERIFY(platform.requests >= 3);

        service.removeWatcher();
        QTRY_VERIFY(platform.requests >= 5); // one watcher left keeps it going

        service.removeWatcher();
        const int asked = platform.requests;
        // The marker comes after several refresh turns would have passed.
        bool markerSeen = false;
        QTimer::singleShot(shortInterval * 10, [&markerSeen] { markerSeen = true; });
        QTRY_VERIFY(markerSeen);
        QCOMPARE(platform.requests, asked);
    }

    void slowSourceIsAskedOnceAndShownPending()
    {
        FakeInhibitors platform;
        platform.setInhibitors(
            {inhibitor(QStringLiteral("Firefox"), QStringLiteral("idle"), QStringLiteral("block"))});
        InhibitorsService service(platform, nullptr, shortInterval);
        QVERIFY(!service.isPending());
        service.addWatcher();
        QVERIFY(service.isPending()); // at once: nothing is known yet
        QTRY_COMPARE(service.inhibitors().size(), 1);
        QVERIFY(!service.isPending());

        // A round that stays open: the list stays, the source turns pending at the next turn,
        // and nobody asks again meanwhile.
        platform.answers = false;
        const int asked = platform.requests;
        QTRY_COMPARE(platform.requests, asked + 1);
        QTRY_COMPARE(service.pendingSources(), QStringList{QStringLiteral("logind")});
        QCOMPARE(service.inhibitors().size(), 1);
        bool markerSeen = false;
        QTimer::singleShot(shortInterval * 10, [&markerSeen] { markerSeen = true; });
        QTRY_VERIFY(markerSeen);
        QCOMPARE(platform.requests, asked + 1);

        platform.answersToGive = {{QStringLiteral("logind"), {}, QStringLiteral("no answer within 25 s")}};
        platform.answerNow();
        QVERIFY(!service.isPending());
        QCOMPARE(service.failures(), QStringList{QStringLiteral("logind: no answer within 25 s")});
        QVERIFY(service.inhibitors().isEmpty());
        service.removeWatcher();
    }

    void sourcesThatLeaveAreDropped()
    {
        FakeInhibitors platform;
        platform.answersToGive = {
            {QStringLiteral("logind"),
             {inhibitor(QStringLiteral("a"), QStringLiteral("idle"), QStringLiteral("block"))},
             {}},
            {QStringLiteral("KDE"), {inhibitor(QStringLiteral("b"), QString(), QStringLiteral("block"))}, {}},
        };
        InhibitorsService service(platform, nullptr, shortInterval);
        service.addWatcher();
        QTRY_COMPARE(service.inhibitors().size(), 2);
        platform.answersToGive.removeLast();
        QTRY_COMPARE(service.inhibitors().size(), 1);
        QCOMPARE(service.inhibitors().first().who, QStringLiteral("a"));
        service.removeWatcher();
    }

    void announcesOnlyChanges()
    {
        FakeInhibitors platform;
        platform.setInhibitors(
            {inhibitor(QStringLiteral("Firefox"), QStringLiteral("idle"), QStringLiteral("block"))});
        // Turns long enough for every round to end before the next one.
        InhibitorsService service(platform, nullptr, std::chrono::milliseconds(200));
        QSignalSpy changes(&service, &ObservableObject::willChange);
        service.addWatcher();
        QTRY_COMPARE(service.inhibitors().size(), 1);
        const qsizetype afterFirst = changes.size();
        const int asked = platform.requests;
        QTRY_VERIFY(platform.requests >= asked + 3);
        QCOMPARE(changes.size(), afterFirst);
        service.removeWatcher();
    }

    void otherSleepBlocker_data()
    {
        QTest::addColumn<QList<Inhibitor>>("inhibitors");
        QTest::addColumn<QString>("blocker");

        const auto row = [](const char* who, const char* what, const char* mode, bool isOurs = false) {
            return inhibitor(QLatin1String(who), QLatin1String(what), QLatin1String(mode), isOurs);
        };
        QTest::newRow("none") << QList<Inhibitor>{} << QString();
        QTest::newRow("sleep block") << QList{row("Firefox", "sleep", "block")} << "Firefox";
        QTest::newRow("idle in a list") << QList{row("vlc", "shutdown:idle", "block")} << "vlc";
        QTest::newRow("delay lock") << QList{row("NetworkManager", "sleep", "delay")} << QString();
        QTest::newRow("lid switch only") << QList{row("upowerd", "handle-lid-switch", "block")} << QString();
        QTest::newRow("ours") << QList{row("Stayvane", "sleep:idle", "block", true)} << QString();
        QTest::newRow("first other one")
            << QList{row("Stayvane", "idle", "block", true), row("a", "sleep", "delay"),
                     row("b", "idle", "block"), row("c", "sleep", "block")}
            << "b";
        QTest::newRow("desktop list without what")
            << QList{Inhibitor{"KDE", "okular", "reading", {}, "block"}} << QString();
    }

    void otherSleepBlocker()
    {
        QFETCH(QList<Inhibitor>, inhibitors);
        QFETCH(QString, blocker);
        FakeInhibitors platform;
        platform.setInhibitors(inhibitors);
        InhibitorsService service(platform);
        service.addWatcher();
        QTRY_COMPARE(service.inhibitors(), inhibitors);
        const std::optional<Inhibitor> found = service.otherSleepBlocker();
        QCOMPARE(found ? found->who : QString(), blocker);
        service.removeWatcher();
    }
};

QTEST_MAIN(InhibitorsServiceTest)
#include "test_inhibitors_service.moc"
