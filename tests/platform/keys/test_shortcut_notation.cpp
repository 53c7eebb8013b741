// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/keys/ShortcutNotation.h"

#include <QTest>

using namespace stayvane;
using namespace stayvane::shortcutNotation;

class ShortcutNotationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notations_data()
    {
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("readableText");
        QTest::addColumn<QString>("gtk");
        QTest::addColumn<QString>("kde");
        QTest::newRow("Super+Shift+C")
            << 54 << uint(modifierFlag::command | modifierFlag::shift) << "Super+Shift+C"
            << "<Super><Shift>c"
            << "Meta+Shift+C";
        QTest::newRow("all four on A") << 38
                                       << uint(modifierFlag::shift | modifierFlag::option |
                                               modifierFlag::control | modifierFlag::command)
                                       << "Super+Ctrl+Alt+Shift+A"
                                       << "<Super><Control><Alt><Shift>a"
                                       << "Meta+Ctrl+Alt+Shift+A";
        QTest::newRow("a key without a letter") << 9 << uint(modifierFlag::shift) << ""
                                                << ""
                                                << "";
    }

    void notations()
    {
        QFETCH(int, keyCode);
        QFETCH(uint, flags);
        const KeyEvent shortcut{uint16_t(keyCode), flags};
        QTEST(readable(shortcut), "readableText");
        QTEST(gtkAccelerator(shortcut), "gtk");
        const int combination = qtKeyCombination(shortcut);
        QTEST(combination ? readableQtKey(combination) : QString(), "kde");
    }

    // What GNOME's settings hold is compared with our accelerator whatever its spelling.
    void gtkAccelerators_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("same"); // as <Super><Shift>c
        QTest::newRow("ours") << "<Super><Shift>c" << true;
        QTest::newRow("as GNOME Settings writes it") << "<Shift><Super>c" << true;
        QTest::newRow("upper case and other names") << "<SHIFT><mod4>C" << true;
        QTest::newRow("with spaces around") << " <Super><Shift>c " << true;
        QTest::newRow("one more modifier") << "<Super><Shift><Alt>c" << false;
        QTest::newRow("a modifier we have no flag for") << "<Super><Shift><Hyper>c" << false;
        QTest::newRow("another key") << "<Super><Shift>v" << false;
        QTest::newRow("Super alone") << "<Super>c" << false;
        QTest::newRow("disabled") << "disabled" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no accelerator") << "<Super" << false;
    }

    void gtkAccelerators()
    {
        QFETCH(QString, setting);
        const auto ours = parseGtkAccelerator(QStringLiteral("<Super><Shift>c"));
        QVERIFY(ours);
        const auto parsed = parseGtkAccelerator(setting);
        QTEST(parsed.has_value() && *parsed == *ours, "same");
    }

    void readableAccelerators()
    {
        QCOMPARE(readable(*parseGtkAccelerator(QStringLiteral("<Shift><Control>Page_Up"))),
                 "Ctrl+Shift+Page_Up");
        QCOMPARE(readable(*parseGtkAccelerator(QStringLiteral("<Super>k"))), "Super+K");
    }
};

QTEST_GUILESS_MAIN(ShortcutNotationTest)
#include "test_shortcut_notation.moc"
