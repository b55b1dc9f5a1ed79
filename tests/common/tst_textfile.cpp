/*
 * Checks how text files are read, decoded and split into lines. Decoding is tested by mark, by
 * sniffing the content and, for the legacy code page, against ICU as a second opinion. Lines are
 * tested both on decoded text and on raw bytes handed out in pieces. The last tests cover paths
 * that cannot be read, which must raise an error rather than return empty data or wait.
 */
#include "common/Error.h"
#include "common/TextFile.h"

#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace ordanex;
using namespace Qt::StringLiterals;

class TestTextFile : public QObject {
    Q_OBJECT

private slots:
    // The rows hold the same text in four encodings, produced by encodeText, so encoder and
    // decoder have to agree. Without a mark the answer is legacy.
    void decodesByMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const QString text = QStringLiteral("部品A,ボルト");
        QTest::newRow("utf-8 mark") << encodeText(text, TextEncoding::Utf8, true) << int(TextEncoding::Utf8);
        QTest::newRow("utf-16 le mark") << encodeText(text, TextEncoding::Utf16LE, true) << int(TextEncoding::Utf16LE);
        QTest::newRow("utf-16 be mark") << encodeText(text, TextEncoding::Utf16BE, true) << int(TextEncoding::Utf16BE);
        QTest::newRow("shift_jis, no mark")
            << encodeText(text, TextEncoding::Legacy, false) << int(TextEncoding::Legacy);
    }
    void decodesByMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        const DecodedText d = decodeWithBom(bytes);
        QCOMPARE(int(d.encoding), encoding);
        QCOMPARE(d.text, QStringLiteral("部品A,ボルト"));
    }

    // A U+FEFF right after the mark is text; losing it would drop one character per save.
    void keepsTextThatLooksLikeASecondMark_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        // The literal is split before "A", since a hex escape takes every hex digit after it and
        // would read "\xBFA" as one number. Only the first three bytes are the mark; the next
        // three stay as U+FEFF.
        QTest::newRow("utf-8") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                             "A")
                               << u"\uFEFFA"_s << int(TextEncoding::Utf8);
        QTest::newRow("utf-16 be") << QByteArray("\xFE\xFF\xFE\xFF", 4) << u"\uFEFF"_s << int(TextEncoding::Utf16BE);
        // The length is given because the text ends in a zero byte, which would otherwise be taken
        // for the end of the string and lost.
        QTest::newRow("utf-16 le") << QByteArray("\xFF\xFE\xFF\xFE"
                                                 "A\0",
                                                 6)
                                   << u"\uFEFFA"_s << int(TextEncoding::Utf16LE);
    }
    void keepsTextThatLooksLikeASecondMark()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, encoding);
        // Both decoders must treat a mark alike, and writing the text back with a mark must give
        // the same bytes.
        for (const DecodedText& d : {decodeWithBom(bytes), decodeSniffing(bytes)}) {
            QCOMPARE(d.text, text);
            QCOMPARE(int(d.encoding), encoding);
            QCOMPARE(encodeText(d.text, d.encoding, true), bytes);
        }
        // decodeText is told the encoding and gets only the bytes after the mark, three in UTF-8
        // and two in UTF-16. It must not remove the U+FEFF that now comes first.
        const qsizetype markLength = encoding == int(TextEncoding::Utf8) ? 3 : 2;
        QCOMPARE(decodeText(bytes.sliced(markLength), TextEncoding(encoding)), text);
    }

    void utf8WithoutMarkIsLegacyUnlessSniffed()
    {
        const QByteArray bytes = QStringLiteral("abc 日本語").toUtf8();
        // decodeWithBom goes by the mark alone and does not look at the content. Only
        // decodeSniffing recognises UTF-8 without a mark.
        QCOMPARE(int(decodeWithBom(bytes).encoding), int(TextEncoding::Legacy));
        const DecodedText sniffed = decodeSniffing(bytes);
        QCOMPARE(int(sniffed.encoding), int(TextEncoding::Utf8));
        QCOMPARE(sniffed.text, QStringLiteral("abc 日本語"));
    }

    void sniffingDecidesOnTheFirstNonAsciiRun_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        // ASCII alone gives nothing to decide on, and the answer is then legacy.
        QTest::newRow("all ascii") << QByteArray("plain text\r\n") << int(TextEncoding::Legacy);
        QTest::newRow("shift_jis") << encodeText(QStringLiteral("ボルト M6"), TextEncoding::Legacy, false)
                                   << int(TextEncoding::Legacy);
        // Later bytes do not matter once the first run has decided.
        QTest::newRow("utf-8 then junk") << (QStringLiteral("é").toUtf8() + " x \xff\xfe") << int(TextEncoding::Utf8);
        // Sniffing looks at the first 16384 bytes. Here they are all ASCII and the Japanese text
        // starts just after them, so it does not count.
        QTest::newRow("non-ascii beyond the window")
            << (QByteArray(16384, 'a') + QStringLiteral("日本").toUtf8()) << int(TextEncoding::Legacy);
        // The character takes three bytes, of which only the first, at offset 16383, lies in the
        // window. A sequence cut off there must not count as broken UTF-8.
        QTest::newRow("sequence cut by the window")
            << (QByteArray(16383, 'a') + QStringLiteral("日").toUtf8()) << int(TextEncoding::Utf8);
    }
    void sniffingDecidesOnTheFirstNonAsciiRun()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(int(decodeSniffing(bytes).encoding), encoding);
    }

    void splitsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("finalBreakAddsLine");
        QTest::addColumn<bool>("u2028");
        QTest::addColumn<QStringList>("lines");
        // Empty text has no lines at all, even when a final break adds one. A single "\n" under
        // the same setting gives two empty lines.
        QTest::newRow("empty") << QString() << true << false << QStringList();
        QTest::newRow("crlf, lf, cr") << "a\r\nb\nc\rd" << false << false << QStringList{"a", "b", "c", "d"};
        QTest::newRow("final break adds nothing") << "a\r\nb\r\n" << false << false << QStringList{"a", "b"};
        QTest::newRow("final break adds a line") << "a\r\nb\r\n" << true << false << QStringList{"a", "b", ""};
        // Only CR directly followed by LF is one break. CR CR and LF CR are two each, with an
        // empty line between them.
        QTest::newRow("cr cr is two breaks") << "a\r\rb" << false << false << QStringList{"a", "", "b"};
        QTest::newRow("lf cr is two breaks") << "a\n\rb" << false << false << QStringList{"a", "", "b"};
        QTest::newRow("only a break") << "\n" << true << false << QStringList{"", ""};
        // U+2028 is a break only when asked for, and is otherwise an ordinary character of the
        // line.
        QTest::newRow("u2028 ignored") << "a\u2028b" << false << false << QStringList{"a\u2028b"};
        QTest::newRow("u2028 separates") << "a\u2028b\u2028" << true << true << QStringList{"a", "b", ""};
        // Five breaks of four kinds give five lines, because the last one, a lone CR, ends "f"
        // without adding an empty line.
        QTest::newRow("every kind, in turn")
            << "ab\rc\u2028d\r\ne\nf\r" << false << true << QStringList{"ab", "c", "d", "e", "f"};
        QTest::newRow("u2029 never separates")
            << "a\u2029b\u2028c\u2029" << false << true << QStringList{"a\u2029b", "c\u2029"};
        // Longer than a vector step, with breaks on both sides of its edges and a pair across one.
        QTest::newRow("long lines") << "0123456\r\n9abcdef0123456\u2028" + QString(20, u'z') + "\r" << false << true
                                    << QStringList{"0123456", "9abcdef0123456", QString(20, u'z')};
    }
    void splitsLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, finalBreakAddsLine);
        QFETCH(bool, u2028);
        QFETCH(QStringList, lines);
        // The splitter yields views, so each is copied into a string to compare with the expected
        // list.
        QStringList got;
        for (QStringView v : splitLines(text, finalBreakAddsLine ? FinalBreak::AddsEmptyLine : FinalBreak::AddsNoLine,
                                        u2028 ? text::LineBreaks::CrLfAndU2028 : text::LineBreaks::CrLf))
            got << v.toString();
        QCOMPARE(got, lines);
    }

    // Wherever ICU maps a character, the table answers the same: every byte alone, every lead
    // byte with every byte after it, amid text and after long ASCII runs. (Where it maps
    // nothing, the table's own rule holds, and ASCII is itself where ICU swaps three control
    // characters around: tst_legacycodepage.)
    void legacyDecodingAgreesWithIcuWhereItMaps()
    {
        // Compares one byte sequence with ICU's answer and returns quietly where ICU reports an
        // error or one of the three swapped control characters is present. A failure leaves only
        // this lambda, so the loops go on with the remaining sequences.
        auto check = [&](const QByteArray& bytes) {
            // Created anew for each sequence and stateless, so an incomplete pair cannot carry
            // over into the next check.
            QStringDecoder general("windows-31j", QStringDecoder::Flag::Stateless);
            const QString expected = general.decode(bytes);
            if (general.hasError() || bytes.contains('\x1a') || bytes.contains('\x1c') || bytes.contains('\x7f'))
                return;
            if (decodeLegacy(bytes) != expected)
                QFAIL(qPrintable(QStringLiteral("differs for bytes %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
        };
        // Tries each byte alone, then amid ASCII text, then before each possible second byte. The
        // "x" after a pair shows that decoding goes on at the right place.
        for (int b = 0; b < 256; ++b) {
            check(QByteArray(1, char(b)));
            check("A" + QByteArray(1, char(b)) + "0123456789abcdefghij");
            for (int t = 0; t < 256; ++t)
                check(QByteArray(1, char(b)) + char(t) + "x");
        }
        const QByteArray kanji = encodeText(QStringLiteral("部品"), TextEncoding::Legacy, false);
        // Lengths from 0 to 39 move the kanji through successive offsets, so that they fall at
        // different places relative to the decoder's blocks.
        for (int run = 0; run < 40; ++run) {
            check(QByteArray(run, 'a') + kanji);
            check(kanji + QByteArray(run, 'b') + kanji);
        }
    }

    // Pieces join up to the file, each but the last ends just after a break, and a CR LF pair
    // never parts: whatever the piece size and wherever the breaks fall.
    void readsWholeLinesInPieces_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no break") << QByteArray("abcdefghij");
        QByteArray mixed;
        // Line lengths repeat every 13 steps and breaks every 4, so 60 steps cover all 52
        // combinations. "\r\r\n" is a lone CR followed by a pair.
        for (int i = 0; i < 60; ++i)
            mixed += QByteArray(i % 13, 'x') + (i % 4 == 0 ? "\r\n" : i % 4 == 1 ? "\r" : i % 4 == 2 ? "\n" : "\r\r\n");
        QTest::newRow("every kind of break") << mixed;
        // With a CR as the last byte, only the end of the file shows that no LF belongs to it.
        QTest::newRow("ends with a lone CR") << mixed + "tail\r";
        QTest::newRow("only CRs") << QByteArray("a\rbb\rccc\r\rd");
        // The first line is longer than all piece sizes but the largest, so a piece has to grow
        // past the size asked for rather than cut the line.
        QTest::newRow("a line longer than a piece") << QByteArray(100, 'y') + "\r\n" + QByteArray(50, 'z');
    }
    void readsWholeLinesInPieces()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.csv"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // Closing writes out what is still buffered, as readLinePieces opens the file by its path.
        f.close();
        // The small sizes put piece borders inside lines and CR LF pairs, while 4096 is more than
        // any row holds.
        for (const qsizetype pieceSize : {1, 2, 3, 7, 16, 4096}) {
            QByteArrayList pieces;
            readLinePieces(path, pieceSize, [&](QByteArrayView piece) {
                // The piece is only a view, so it is copied to be examined after the call.
                // Returning true asks for the next one.
                pieces.append(piece.toByteArray());
                return true;
            });
            QCOMPARE(pieces.join(), bytes);
            // The last piece is left out, as it may end without a break. A piece may end in CR
            // only if the next does not start with LF, for then a pair would have been parted.
            for (qsizetype k = 0; k + 1 < pieces.size(); ++k) {
                const char last = pieces[k].back();
                QVERIFY2(last == '\n' || (last == '\r' && pieces[k + 1].front() != '\n'),
                         qPrintable(QStringLiteral("piece %1 of size %2").arg(k).arg(pieceSize)));
                QVERIFY(!pieces[k].isEmpty());
            }
        }
        // Stopping after the first piece reads no more.
        int calls = 0;
        // The first call makes "calls" 1, and 1 < 1 is false, so reading stops there. An empty
        // file has no piece, and the function is not called at all.
        readLinePieces(path, 1, [&](QByteArrayView) { return ++calls < 1; });
        QCOMPARE(calls, bytes.isEmpty() ? 0 : 1);
    }

    void unreadableFileRaisesItsPathAndReason()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("無い.csv"));
        try {
            readWholeFile(path);
            QFAIL("no error");
        } catch (const Error& e) {
            // Only the file name is looked for, so the check does not depend on how the folders
            // before it are written.
            QVERIFY(e.text().contains(QStringLiteral("無い.csv")));
        }
        // A folder exists but has no content to read, and must raise the same error type instead
        // of giving empty bytes.
        QVERIFY_THROWS_EXCEPTION(Error, readWholeFile(dir.path()));
    }

    // Opening a named pipe for reading waits for a writer that never comes.
    void namedPipeIsRefusedWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pipe.csv"));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        try {
            readWholeFile(path);
            QFAIL("no error");
        } catch (const Error& e) {
            // The whole message is compared: the path in native form and a reason that names the
            // kind of file as the problem.
            QCOMPARE(e.text(), QDir::toNativeSeparators(path) + QStringLiteral(": not a regular file"));
        }
    }
};

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
