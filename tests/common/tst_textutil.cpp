/*
 * Checks the text, font-name and number helpers against fixed inputs. Simple cases sit in plain
 * slots; the table-driven ones come in pairs, where Qt Test calls the slot ending in _data first
 * and then runs its partner once per row, so the names and types given to addColumn must agree
 * with the QFETCH lines. Trimming and upper-casing are held to ASCII: full-width letters keep
 * their case and the ideographic space U+3000 counts as text.
 */
#include "common/Fonts.h"
#include "common/Numbers.h"
#include "common/TextUtil.h"
#include "text/CharRules.h"

#include <QtTest>

using namespace ordanex;

class TestTextUtil : public QObject {
    Q_OBJECT

    const QStringList wantedFamilies_{"ＭＳ ゴシック", "MS Gothic", "Noto Sans Mono CJK JP", "monospace"};

private slots:
    void trims()
    {
        QCOMPARE(trimmed(u" \t\x01 M6 \r\n"), QStringLiteral("M6"));
        // Both U+3000 stay; only the ASCII blank after the last one is dropped.
        QCOMPARE(trimmed(u"\u3000M6\u3000 "), QStringLiteral("\u3000M6\u3000"));
        QVERIFY(isBlank(u" \t "));
        QVERIFY(!isBlank(u"\u3000"));
    }

    void upperCasesAsciiOnly()
    {
        // Only the ASCII z changes, though Unicode has upper-case forms for the full-width letters
        // and ä too.
        QCOMPARE(asciiUpper(u"Bolt ｂｏｌｔ äz"), QStringLiteral("BOLT ｂｏｌｔ äZ"));
        QVERIFY(text::equalsAsciiCaseInsensitive(u"AcadDoc.1", u"ACADDOC.1"));
        QVERIFY(!text::equalsAsciiCaseInsensitive(u"ｂ", u"Ｂ"));
        QVERIFY(!text::equalsAsciiCaseInsensitive(u"ab", u"abc"));
    }

    void keepsTrimmedNonEmptyLines()
    {
        const std::vector<std::u16string_view> lines{u" a ", u"\t", u"", u"\u3000", u"b\r"};
        // Five lines give three: those that trim to nothing are dropped, the U+3000 line survives
        // because it is not blank, and b loses its carriage return.
        const std::vector<std::u16string_view> expected{u"a", u"\u3000", u"b"};
        QVERIFY(text::trimmedNonEmptyLines(lines) == expected);
    }

    void keepsInstalledFamiliesInOrder_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("design face installed")
            << QStringList{"Arial", "ＭＳ ゴシック", "MS Gothic"} << QStringList{"ＭＳ ゴシック", "MS Gothic"};
        // Names match in any letter case, and the result carries the wanted spelling, not the
        // installed one.
        QTest::newRow("only a fallback, other case")
            << QStringList{"noto sans mono cjk jp", "DejaVu Sans"} << QStringList{"Noto Sans Mono CJK JP"};
        // With no match the whole wanted list comes back, not an empty one.
        QTest::newRow("none installed") << QStringList{"DejaVu Sans"} << wantedFamilies_;
    }

    void keepsInstalledFamiliesInOrder()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, expected);
        QCOMPARE(installedFamilies(wantedFamilies_, installed), expected);
    }

    void matchesWildcards_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("star") << "*.csv"
                              << "parts.CSV" << true;
        // The pattern must cover the whole name, so text left over after csv is a mismatch.
        QTest::newRow("star needs the suffix") << "*.csv"
                                               << "parts.csv.bak" << false;
        QTest::newRow("question") << "?.csv"
                                  << "a.csv" << true;
        QTest::newRow("question is one char") << "?.csv"
                                              << "ab.csv" << false;
        QTest::newRow("polyline") << "*POLYLINE"
                                  << "LWPOLYLINE" << true;
        QTest::newRow("line family") << "*LINE"
                                     << "POLYLINE" << true;
        QTest::newRow("text is exact") << "TEXT"
                                       << "MTEXT" << false;
        // The first star takes x, a matches, and the second star has to grow over xxax until b
        // meets the last character.
        QTest::newRow("backtracking") << "*a*b"
                                      << "xaxxaxb" << true;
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
        // The same text is refused or read as hexadecimal depending on the syntax passed.
        QTest::newRow("dollar refused") << "$10" << false << -999;
        QTest::newRow("dollar") << "$10" << true << 16;
        QTest::newRow("word") << "yes" << false << -999;
        QTest::newRow("empty") << "" << false << -999;
        QTest::newRow("blank inside") << "1 2" << false << -999;
        QTest::newRow("bare prefix") << "0x" << false << -999;
        QTest::newRow("overflow") << "2147483648" << false << -999;
        // Written as a subtraction because 2147483648 does not fit an int, so negating that
        // literal would not give an int constant.
        QTest::newRow("min") << "-2147483648" << false << int(-2147483647 - 1);
        // Hexadecimal digits fill the 32 bits as they stand, so a value above 2147483647 is
        // accepted and comes out negative, unlike the decimal overflow row.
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

    // Edit-box numbers fall back to 3.0 here; what is read must be a finite number.
    void readsNumbersOrTheDefault_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "2.5"
                               << "C" << 2.5;
        QTest::newRow("blanks around") << " 2.5 "
                                       << "C" << 2.5;
        QTest::newRow("tab and newline around") << "\t-2.6\n"
                                                << "C" << -2.6;
        QTest::newRow("exponent") << "1e2"
                                  << "C" << 100.0;
        QTest::newRow("empty") << ""
                               << "C" << 3.0;
        QTest::newRow("blanks only") << "   "
                                     << "C" << 3.0;
        QTest::newRow("word") << "abc"
                              << "C" << 3.0;
        QTest::newRow("nan") << "nan"
                             << "C" << 3.0;
        QTest::newRow("inf") << "inf"
                             << "C" << 3.0;
        QTest::newRow("-inf") << "-inf"
                              << "C" << 3.0;
        // Beyond the largest double, about 1.8e308, so there is no finite value to return and the
        // default is used.
        QTest::newRow("overflow") << "1e999"
                                  << "C" << 3.0;
        QTest::newRow("hexadecimal float") << "0x1p3"
                                           << "C" << 3.0;
        QTest::newRow("group separator") << "1,000"
                                         << "C" << 3.0;
        QTest::newRow("japanese group separator") << "1,000"
                                                  << "ja_JP" << 3.0;
        QTest::newRow("blank inside") << "2 5"
                                      << "C" << 3.0;
        // The locale decides the decimal sign: the comma is read as one under de_DE, and the point
        // in the next row is not.
        QTest::newRow("decimal comma") << "2,5"
                                       << "de_DE" << 2.5;
        QTest::newRow("point where a comma is the decimal") << "2.5"
                                                            << "de_DE" << 3.0;
    }
    void readsNumbersOrTheDefault()
    {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(double, value);
        // QCOMPARE compares doubles with a small relative tolerance. No row expects a 3.0 that was
        // really read, so 3.0 stands for a refusal.
        QCOMPARE(parseNumberOr(text, 3.0, QLocale(locale)), value);
    }
};

QTEST_GUILESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
