/*
 * Runs one table of byte and text pairs through the legacy decoder and encoder. Each row says in
 * which directions it holds, and addRows leaves out those that do not apply, so both tests draw on
 * the same list.
 */
#include "common/TextFile.h"

#include <QtTest>

using namespace ordanex;
using namespace Qt::StringLiterals;

// One table of code page 932 bytes and texts, run on every platform: each platform's converter
// must give the same answers.
namespace {

// Not every pair can be reversed. Several byte pairs can stand for one character, of which the
// encoder writes one, and broken bytes or missing characters have no way back.
enum Direction { Both, DecodeOnly, EncodeOnly };

struct Case {
    const char* name;
    QByteArray bytes;
    QString text;
    Direction direction;
};

QList<Case> cases()
{
    const auto b = [](const char* hex) { return QByteArray::fromHex(hex); };
    // Stands for what cannot be decoded. In 81 20 the second byte cannot complete a pair, so 81
    // alone is replaced and the space stays; 85 40 is a well-formed pair without a character, and
    // both bytes become one replacement.
    const QChar r = QChar::ReplacementCharacter;
    return {
        {"ascii", "AZaz09 ,\t\r\n", "AZaz09 ,\t\r\n", Both},
        {"backslash and tilde stay ascii", b("5c7e"), u"\\~"_s, Both},
        {"control characters stay ascii", b("1a1c7f"), u"\u001A\u001C\u007F"_s, Both},
        {"half-width kana", b("b1df"), u"\uFF71\uFF9F"_s, Both},
        {"kana and kanji", b("95949569837b838b8367"), u"部品ボルト"_s, Both},
        {"symbols of row 1", b("816081618191817c81ca"), u"\uFF5E\u2225\uFFE0\uFF0D\uFFE2"_s, Both},
        {"nec special row", b("874087548790"), u"\u2460\u2160\u2252"_s, DecodeOnly},
        {"nec row's duplicates written once",
         b("87408754"
           "81e0"),
         u"\u2460\u2160\u2252"_s, EncodeOnly},
        {"nec-selected ibm extension", b("ed40"), u"\u7E8A"_s, DecodeOnly},
        {"ibm extension", b("fa40fa5cfc4b"), u"\u2170\u7E8A\u9ED1"_s, Both},
        {"user-defined area", b("f040f9fc"), u"\uE000\uE757"_s, Both},
        {"broken trail byte", b("8120") + "A", QString(r) + u" A"_s, DecodeOnly},
        {"lead byte before a line break", b("820d0a"), QString(r) + u"\r\n"_s, DecodeOnly},
        {"lone lead byte at the end", "A" + b("82"), QString(u'A') + r, DecodeOnly},
        {"pair that maps to nothing", b("8540") + "x", QString(r) + u'x', DecodeOnly},
        {"bytes that are no characters", b("80a0fdfeff"), QString(5, r), DecodeOnly},
        {"no look-alikes",
         "?a?"
         "?"
         "?",
         u"\u00A5a\u301C\u2212\U0001F600"_s, EncodeOnly},
        {"a lone surrogate", "a?", u"a"_s + QChar(0xD800), EncodeOnly},
    };
}

// Takes the direction to leave out: decoding skips EncodeOnly and so gets the Both and DecodeOnly
// rows.
void addRows(Direction skip)
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    for (const Case& c : cases())
        if (c.direction != skip)
            QTest::newRow(c.name) << c.bytes << c.text;
}

} // namespace

class TestLegacyCodePage : public QObject {
    Q_OBJECT

private slots:
    void decodes_data() { addRows(EncodeOnly); }
    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeLegacy(bytes), text);
        // Amid a long ASCII run, which the decoder takes in blocks.
        const QByteArray run(37, 'x');
        // The run's length of 37 is odd, so the row's bytes do not start on an even block border.
        QCOMPARE(decodeLegacy(run + bytes), QString::fromLatin1(run) + text);
    }

    void encodes_data() { addRows(DecodeOnly); }
    void encodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // A character the code page lacks becomes one '?', even when it takes two UTF-16 units, as
        // U+1F600 does.
        QCOMPARE(encodeLegacy(text), bytes);
        QCOMPARE(encodeText(text, TextEncoding::Legacy, true), bytes); // no mark in this code page
    }
};

QTEST_GUILESS_MAIN(TestLegacyCodePage)
#include "tst_legacycodepage.moc"
