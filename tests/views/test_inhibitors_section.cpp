// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "Named.h"
#include "services/InhibitorsService.h"
#include "views/InhibitorRow.h"
#include "views/InhibitorsCard.h"
#include "views/MonitorTabView.h"
#include "views/Theme.h"

#include <QTest>
#include <cstdlib>
#include <memory>

using namespace stayvane;
using test::FakeApp;
using test::named;

namespace {

const Inhibitor ours{"logind", "Stayvane", "Stayvane: keeping the computer awake", "sleep:idle", "block",
                     10,       true};
const Inhibitor firefox{"logind", "Firefox", "playing video", "sleep:idle", "block", 11};
const Inhibitor networkManager{"logind", "NetworkManager", "NetworkManager needs to turn off networks",
                               "sleep",  "delay",          12};
const Inhibitor unnamed{"KDE", "", "presenting", "", "block"};

// Pixels of the card drawn in (nearly) this colour.
int pixelsIn(const InhibitorsCard& card, NamedColor named)
{
    const QColor wanted = Theme::color(named);
    const QImage image = const_cast<InhibitorsCard&>(card).grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - wanted.red()) + std::abs(pixel.green() - wanted.green()) +
                    std::abs(pixel.blue() - wanted.blue()) <
                24)
                ++count;
        }
    }
    return count;
}

} // namespace

class InhibitorsSectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    std::unique_ptr<MonitorTabView> m_view;

    test::FakeInhibitors& inhibitors() { return *m_app->fake.inhibitors; }

    void showView()
    {
        m_view = std::make_unique<MonitorTabView>(m_app->start());
        m_view->resize(288, 1200);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Hidden and shown again: the section asks once more.
    void reopen()
    {
        const int asked = inhibitors().requests;
        m_view->hide();
        m_view->show();
        QTRY_COMPARE(inhibitors().requests, asked + 1);
    }

private Q_SLOTS:
    void init() { m_app = std::make_unique<FakeApp>(); }
    void cleanup()
    {
        m_view.reset();
        m_app.reset();
    }

    void rowsShowEveryInhibitorWithOursMarked()
    {
        inhibitors().answersToGive = {{"logind", {ours, firefox, networkManager}, {}},
                                      {"KDE", {unnamed}, {}}};
        showView();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").rows().size(), 4);
        QStringList shown;
        for (const InhibitorRow* row : named<InhibitorsCard>(*m_view, "inhibitorsCard").rows())
            shown << QStringList{row->who(), row->why(), row->details(), row->isMarkedOurs() ? "ours" : ""}
                         .join(" | ");
        QCOMPARE(shown,
                 (QStringList{
                     "Stayvane | Stayvane: keeping the computer awake | sleep:idle · block · logind "
                     "| ours",
                     "Firefox | playing video | sleep:idle · block · logind | ",
                     "NetworkManager | NetworkManager needs to turn off networks | sleep · delay · logind | ",
                     "Unnamed program | presenting | block · KDE | ",
                 }));
        QVERIFY(named<InhibitorsCard>(*m_view, "inhibitorsCard").notes().isEmpty());
    }

    void sleepBlockedLineWhileIdleOnly()
    {
        inhibitors().setInhibitors({networkManager, firefox});
        showView();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").sleepBlockedText(),
                     QStringLiteral("Sleep is blocked by Firefox: playing video"));

        m_app->state->activate();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").sleepBlockedText(), QString());
        m_app->state->deactivate();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").sleepBlockedText(),
                     QStringLiteral("Sleep is blocked by Firefox: playing video"));

        // Firefox lets go: only a delay lock is left, which blocks nothing.
        inhibitors().setInhibitors({networkManager});
        reopen();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").rows().size(), 1);
        QCOMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").sleepBlockedText(), QString());
    }

    // As drawn: the warning of the sleep-blocked line, and our mark in its own colour.
    void drawnMarks()
    {
        inhibitors().setInhibitors({firefox});
        showView();
        const InhibitorsCard& card = named<InhibitorsCard>(*m_view, "inhibitorsCard");
        QTRY_COMPARE(card.rows().size(), 1);
        // The sleep-blocked line is laid out a turn after the rows.
        QTRY_VERIFY(pixelsIn(card, NamedColor::orange) > 0);
        QCOMPARE(pixelsIn(card, NamedColor::blue), 0);

        inhibitors().setInhibitors({ours});
        reopen();
        QTRY_VERIFY(card.rows().size() == 1 && card.rows().first()->isMarkedOurs());
        QTRY_VERIFY(pixelsIn(card, NamedColor::blue) > 0);
        QTRY_COMPARE(pixelsIn(card, NamedColor::orange), 0);
    }

    void pendingThenFailure()
    {
        inhibitors().answers = false;
        inhibitors().setInhibitors({});
        showView();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").notes(),
                     QStringList{QStringLiteral("Waiting for logind…")});

        inhibitors().answersToGive = {{"logind", {}, "no answer within 25 s"}};
        inhibitors().answerNow();
        QTRY_COMPARE(
            named<InhibitorsCard>(*m_view, "inhibitorsCard").notes(),
            QStringList{QStringLiteral("Inhibitor list unavailable: logind: no answer within 25 s")});
        QVERIFY(named<InhibitorsCard>(*m_view, "inhibitorsCard").rows().isEmpty());
    }

    // Any user may take thousands of locks: a few rows, and a line counting the rest.
    void manyLocksShowAFewRows()
    {
        QList<Inhibitor> many;
        for (int i = 0; i < 8192; ++i)
            many << Inhibitor{"logind",   QStringLiteral("peer %1").arg(i), "idle", "idle", "block",
                              uint32_t(i)};
        inhibitors().setInhibitors(many);
        showView();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").rows().size(),
                     InhibitorsCard::rowLimit);
        QCOMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").rows().first()->who(),
                 QStringLiteral("peer 0"));
        QCOMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").notes(),
                 QStringList{QStringLiteral("%1 more locks not shown").arg(8192 - InhibitorsCard::rowLimit)});
    }

    void nothingHeld()
    {
        inhibitors().setInhibitors({});
        showView();
        QTRY_COMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").notes(),
                     QStringList{QStringLiteral("No program is holding off sleep")});
        QCOMPARE(named<InhibitorsCard>(*m_view, "inhibitorsCard").sleepBlockedText(), QString());
    }

    void hiddenTabStopsWatching()
    {
        showView();
        const InhibitorsService& service = m_app->state->inhibitorsService();
        QVERIFY(service.isWatched());
        m_view->hide();
        QVERIFY(!service.isWatched());
        m_view->show();
        QVERIFY(service.isWatched());
        m_view.reset();
        QVERIFY(!service.isWatched());
    }
};

QTEST_MAIN(InhibitorsSectionTest)
#include "test_inhibitors_section.moc"
