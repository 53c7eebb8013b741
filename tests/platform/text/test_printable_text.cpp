// SPDX-License-Identifier: GPL-3.0-or-later

// Text from outside made fit for one line: what is cleaned, and where it is cut.
#include "platform/text/PrintableText.h"

#include <QTest>

using namespace stayvane;

class PrintableTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleansAndCuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QString>("printable");
        const QChar ellipsis(0x2026);
        const QString clef = QString::fromUcs4(U"\U0001D11E");
        QTest::newRow("plain text kept") << "Firefox" << 64 << "Firefox";
        QTest::newRow("markup stays text") << R"(<img src="/dev/zero">)" << 64 << R"(<img src="/dev/zero">)";
        QTest::newRow("line breaks and tabs") << "a\nb\r\nc\td" << 64 << "a b c d";
        QTest::newRow("escape sequence") << "\x1b[31mred" << 64 << "[31mred";
        QTest::newRow("NUL and DEL") << QString("a") + QChar(0) + "b\x7f" << 64 << "a b";
        QTest::newRow("C1 next line") << QString("a") + QChar(0x85) + "b" << 64 << "a b";
        QTest::newRow("line and paragraph separators")
            << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c" << 64 << "a b c";
        QTest::newRow("bidirectional override")
            << QString("abc") + QChar(0x202E) + "fdp.exe" << 64 << "abc fdp.exe";
        QTest::newRow("zero-width space") << QString("a") + QChar(0x200B) + "b" << 64 << "a b";
        QTest::newRow("private use") << QString("a") + QChar(0xE000) << 64 << "a";
        QTest::newRow("no-break space") << QString("a") + QChar(0xA0) + "b" << 64 << "a b";
        QTest::newRow("spaces around and in runs") << "  a   b  " << 64 << "a b";
        QTest::newRow("nothing printable") << "\n\t\x1b" << 64 << "";
        QTest::newRow("empty") << "" << 64 << "";
        QTest::newRow("exactly the bound") << QString(8, 'x') << 8 << QString(8, 'x');
        QTest::newRow("one over the bound") << QString(9, 'x') << 8 << QString(7, 'x') + ellipsis;
        QTest::newRow("megabytes") << QString(4 << 20, 'x') << 64 << QString(63, 'x') + ellipsis;
        QTest::newRow("spaces count after cleaning") << QString("a") + QString(100, ' ') + "b" << 3 << "a b";
        QTest::newRow("pair beyond the first plane kept") << "a" + clef << 64 << "a" + clef;
        QTest::newRow("pair not split at the cut")
            << QString(6, 'x') + clef + "yz" << 8 << QString(6, 'x') + ellipsis;
        QTest::newRow("lone surrogate") << QString("a") + QChar(0xD800) + "b" << 64 << "a b";
    }
    void cleansAndCuts()
    {
        QFETCH(QString, text);
        QFETCH(int, longest);
        QTEST(printableText(text, longest), "printable");
    }
};

QTEST_GUILESS_MAIN(PrintableTextTest)
#include "test_printable_text.moc"
