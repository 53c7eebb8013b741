// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeApp.h"
#include "core/AppState.h"
#include "platform/settings/JsonSettingsStore.h"
#include "services/AppRunningWatcher.h"
#include "views/AppListEditor.h"
#include "views/PanelButton.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace stayvane;
using test::FakeApp;

namespace {

RunningProcess named(const QString& name)
{
    return {name, name, name, {}};
}

} // namespace

class AppListEditorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeApp> m_app;
    AppListEditor* m_editor = nullptr;

    QStringList stored() const
    {
        JsonSettingsStore reread(m_app->dir.filePath(QStringLiteral("settings.json")));
        return reread.stringListForKey(QStringLiteral("triggerAppNames"));
    }

private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<FakeApp>();
        // Anything but strings in the stored list is left out.
        m_app->store.setValue(
            QStringLiteral("triggerAppNames"),
            QJsonArray{QStringLiteral("make"), 7, QJsonValue::Null, QStringLiteral("rsync")});
        m_app->fake.processes->processes = {named("make"), named("firefox"), named("totem"), named("bash")};
        m_app->start();
        m_editor = new AppListEditor(*m_app->state);
        m_editor->resize(288, 300);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor));
    }

    void cleanup()
    {
        delete m_editor;
        m_app.reset();
    }

    void removesANameAndStoresTheList()
    {
        QCOMPARE(m_editor->shownNames(), (QStringList{"make", "rsync"}));
        auto removeButtons = m_editor->findChildren<PanelButton*>(QStringLiteral("removeApp"));
        QCOMPARE(removeButtons.size(), 2);
        QTest::mouseClick(removeButtons.first(), Qt::LeftButton);
        QTRY_COMPARE(m_editor->shownNames(), QStringList{"rsync"});
        QCOMPARE(m_app->state->appRunningWatcher().executables(), QStringList{"rsync"});
        QCOMPARE(stored(), QStringList{"rsync"});
    }

    void addsARunningProgramChosenFromTheList()
    {
        QTest::mouseClick(m_editor->findChild<PanelButton*>(QStringLiteral("addAppButton")), Qt::LeftButton);
        QVERIFY(m_editor->isChooserOpen());
        // The chooser asked for a fresh listing; its answer fills the list, without what
        // is listed already.
        m_app->fake.processes->answer();
        QTRY_COMPARE(m_editor->offeredNames(), (QStringList{"bash", "firefox", "totem"}));

        QTest::keyClicks(m_editor->findChild<QLineEdit*>(QStringLiteral("appFilter")), QStringLiteral("TO"));
        QCOMPARE(m_editor->offeredNames(), QStringList{"totem"});
        QTest::keyClick(m_editor->findChild<QLineEdit*>(QStringLiteral("appFilter")), Qt::Key_Return);
        QVERIFY(!m_editor->isChooserOpen());
        QTRY_COMPARE(m_editor->shownNames(), (QStringList{"make", "rsync", "totem"}));
        QCOMPARE(stored(), (QStringList{"make", "rsync", "totem"}));
    }

    void addsATypedNameThatIsNotRunning()
    {
        m_editor->openChooser();
        m_app->fake.processes->answer();
        auto* filter = m_editor->findChild<QLineEdit*>(QStringLiteral("appFilter"));
        QTest::keyClicks(filter, QStringLiteral(" backup-job "));
        QVERIFY(m_editor->offeredNames().isEmpty());
        QTest::keyClick(filter, Qt::Key_Return);
        QTRY_COMPARE(m_editor->shownNames(), (QStringList{"make", "rsync", "backup-job"}));

        // Clicking a program adds it as well.
        m_editor->openChooser();
        auto* choices = m_editor->findChild<QListWidget*>(QStringLiteral("runningApps"));
        QTRY_VERIFY(m_editor->offeredNames().contains(QStringLiteral("firefox")));
        const QListWidgetItem* firefox =
            choices->findItems(QStringLiteral("firefox"), Qt::MatchExactly).first();
        QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, choices->visualItemRect(firefox).center());
        QTRY_COMPARE(m_editor->shownNames(), (QStringList{"make", "rsync", "backup-job", "firefox"}));
    }
};

QTEST_MAIN(AppListEditorTest)
#include "test_app_list_editor.moc"
