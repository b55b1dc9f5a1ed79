#include "common/Numbers.h"
#include "common/TextUtil.h"

#include <QtTest>

using namespace ordanex;

class TestTextUtil : public QObject {
    Q_OBJECT

private slots:
    void trims()
    {
        QCOMPARE(trimmed(u" \t\x01 M6 \r\n"), QStringLiteral("M6"));
        QCOMPARE(trimmed(u"\u3000M6\u3000 "), QStringLiteral("\u3000M6\u3000"));
        QVERIFY(isBlank(u" \t "));
        QVERIFY(!isBlank(u"\u3000"));
    }

    void upperCasesAsciiOnly()
    {
        QCOMPARE(asciiUpper(u"Bolt ｂｏｌｔ äz"), QStringLiteral("BOLT ｂｏｌｔ äZ"));
    }

    void matchesWildcards_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("star") << "*.csv" << "parts.CSV" << true;
        QTest::newRow("star needs the suffix") << "*.csv" << "parts.csv.bak" << false;
        QTest::newRow("question") << "?.csv" << "a.csv" << true;
        QTest::newRow("question is one char") << "?.csv" << "ab.csv" << false;
        QTest::newRow("polyline") << "*POLYLINE" << "LWPOLYLINE" << true;
        QTest::newRow("line family") << "*LINE" << "POLYLINE" << true;
        QTest::newRow("text is exact") << "TEXT" << "MTEXT" << false;
        QTest::newRow("backtracking") << "*a*b" << "xaxxaxb" << true;
    }
    void matchesWildcards()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(wildcardMatch(pattern, name), match);
    }

    void parsesIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dollar");
        QTest::addColumn<int>("value"); // -999 for no number
        QTest::newRow("decimal") << "42" << false << 42;
        QTest::newRow("signs") << "-7" << false << -7;
        QTest::newRow("plus") << "+7" << false << 7;
        QTest::newRow("0x") << "0x10" << false << 16;
        QTest::newRow("0X upper") << "0XfF" << false << 255;
        QTest::newRow("dollar refused") << "$10" << false << -999;
        QTest::newRow("dollar") << "$10" << true << 16;
        QTest::newRow("word") << "yes" << false << -999;
        QTest::newRow("empty") << "" << false << -999;
        QTest::newRow("blank inside") << "1 2" << false << -999;
        QTest::newRow("bare prefix") << "0x" << false << -999;
        QTest::newRow("overflow") << "2147483648" << false << -999;
        QTest::newRow("min") << "-2147483648" << false << int(-2147483647 - 1);
        QTest::newRow("hex bit pattern") << "0xFFFFFFFF" << false << -1;
    }
    void parsesIntegers()
    {
        QFETCH(QString, text);
        QFETCH(bool, dollar);
        QFETCH(int, value);
        const auto got = parseInteger(text, dollar ? IntegerSyntax::DecimalOrDollarOr0x : IntegerSyntax::DecimalOr0x);
        QCOMPARE(got.value_or(-999), value);
    }
};

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
