// The target CAD list: which line names a ProgID, the list's order, and its file.
#include "cad/targets/TargetCadList.h"
#include "common/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ordanex;
using namespace Qt::StringLiterals;

namespace {

// The literal has no zero byte, so the QByteArray built from it holds the whole three-byte mark,
// ready to put before input or to look for at the start of output.
QByteArray utf8Mark()
{
    return QByteArray("\xEF\xBB\xBF");
}

} // namespace

class TestTargetCadList : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the stored lines, the id to look up, the expected index and the expected
    // name. The name is the part of the line before the tab at which the match was found, which
    // need not be the first tab.
    void findsTheLineOfAProgId_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("progId");
        QTest::addColumn<int>("line"); // -1: none
        QTest::addColumn<QString>("name");
        const QStringList versions{u"A\tX.Application"_s, u"B\tX.Application.24"_s};
        QTest::newRow("longer id skips the shorter line") << versions << u"X.Application.24"_s << 1 << u"B"_s;
        QTest::newRow("first line matches") << versions << u"X.Application"_s << 0 << u"A"_s;
        QTest::newRow("case-sensitive") << versions << u"x.application"_s << -1 << QString();
        QTest::newRow("empty id takes the first tab")
            << QStringList{u"plain"_s, u"Q\tid"_s} << QString() << 1 << u"Q"_s;
        // An id that merely starts a longer one sorted first must not take that line.
        QTest::newRow("exact id wins over a prefix")
            << QStringList{u"X\tVendor.App.24"_s, u"Y\tVendor.App"_s} << u"Vendor.App"_s << 1 << u"Y"_s;
        // The line that loses in the row above is taken here, since a longer id starting with the
        // wanted one counts when no line has exactly that id.
        QTest::newRow("prefix when nothing is exact")
            << QStringList{u"X\tVendor.App.24"_s} << u"Vendor.App"_s << 0 << u"X"_s;
        QTest::newRow("substring inside a line")
            << QStringList{u"N\tpre.Vendor.App"_s, u"M\tVendor.App.2"_s} << u"Vendor.App"_s << 1 << u"M"_s;
        // Any tab may be the one before the id. The same line gives the name "A\tB" when the id
        // follows the second tab and "A" when it follows the first.
        QTest::newRow("two tabs, id after the second") << QStringList{u"A\tB\tX.App"_s} << u"X.App"_s << 0 << u"A\tB"_s;
        QTest::newRow("two tabs, id after the first") << QStringList{u"A\tB\tX.App"_s} << u"B\tX.App"_s << 0 << u"A"_s;
        // The line equals the id, yet without a tab in front of it there is no match.
        QTest::newRow("no tab, no match") << QStringList{u"X.App"_s} << u"X.App"_s << -1 << QString();
    }
    void findsTheLineOfAProgId()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, progId);
        QFETCH(int, line);
        QFETCH(QString, name);
        // The views point into the strings of "lines", which must therefore stay alive and
        // unchanged while they are used.
        const QList<QStringView> views(lines.cbegin(), lines.cend());
        const auto match = findTarget(views, progId);
        // A missing match becomes -1, so rows with and without a match share one column. The name
        // is compared only when there is a match.
        QCOMPARE(match ? int(match->line) : -1, line);
        if (match)
            QCOMPARE(views[match->line].left(match->tab).toString(), name);
    }

    // Unlike the lookup, which can use any tab, splitting uses the first: "A\tB\tC" leaves "B\tC"
    // as the ProgID. Without a tab the whole line is the ProgID and the name is empty.
    void splitsAtTheFirstTab_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("progId");
        QTest::newRow("one tab") << u"作図\tX.App"_s << u"作図"_s << u"X.App"_s;
        QTest::newRow("two tabs") << u"A\tB\tC"_s << u"A"_s << u"B\tC"_s;
        QTest::newRow("no tab") << u"X.App"_s << QString() << u"X.App"_s;
        QTest::newRow("only a tab") << u"\t"_s << QString() << QString();
    }
    void splitsAtTheFirstTab()
    {
        QFETCH(QString, line);
        const TargetEntry entry = splitTargetLine(line);
        // QTEST compares with the current row's column of that name, so the expected values need
        // no QFETCH.
        QTEST(entry.name, "name");
        QTEST(entry.progId, "progId");
    }

    void sortsWithoutRegardToCaseKeepingEqualLinesInOrder()
    {
        // Two pairs differ only in case: "b\t1" with "B\t1" and "A\t2" with "a\t2". Each must come
        // out in its input order, which a sort that is not stable would not ensure.
        QStringList lines{u"b\t1"_s, u"A\t2"_s, u"ab\t3"_s, u"a\t2"_s, u"B\t1"_s, u"\t"_s, u"_\t"_s};
        sortTargetLines(lines);
        // Letters compare as small letters, so '_' stands before them.
        QCOMPARE(lines, (QStringList{u"\t"_s, u"_\t"_s, u"A\t2"_s, u"a\t2"_s, u"ab\t3"_s, u"b\t1"_s, u"B\t1"_s}));
        // A new line goes after those equal to it, before the next greater one.
        QCOMPARE(sortedPosition(lines, u"A\t2"_s), 4);
        // Compared as "aa\t", the line comes after "a\t2", because 'a' is greater than a tab, and
        // before "ab\t3". That is index 4.
        QCOMPARE(sortedPosition(lines, u"AA\t"_s), 4);
        // One equal line stands at index 0, so the new one goes to 1. In an empty list the
        // position is 0.
        QCOMPARE(sortedPosition(lines, u"\t"_s), 1);
        QCOMPARE(sortedPosition({}, u"x"_s), 0);
    }

    // Each encoding is written back as it was read: same bytes after reading and writing.
    void writesBackWhatItRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        // The text ends in CR LF because the writer ends the last line too; without it the bytes
        // could not come back unchanged. The legacy code page holds all its characters, so that
        // row is not turned into UTF-8.
        const QString text = u"作図ソフト\tSakuzu.App\r\nＢ社\tB.Application.24\r\n"_s;
        QTest::newRow("utf-8 mark") << encodeText(text, TextEncoding::Utf8, true) << int(TextEncoding::Utf8);
        QTest::newRow("utf-16 le mark") << encodeText(text, TextEncoding::Utf16LE, true) << int(TextEncoding::Utf16LE);
        QTest::newRow("utf-16 be mark") << encodeText(text, TextEncoding::Utf16BE, true) << int(TextEncoding::Utf16BE);
        QTest::newRow("legacy") << encodeText(text, TextEncoding::Legacy, false) << int(TextEncoding::Legacy);
        // The empty first line has to survive as a line of its own. Plain ASCII without a mark is
        // reported as legacy.
        QTest::newRow("empty line") << QByteArray("\r\nA\tx\r\n") << int(TextEncoding::Legacy);
    }
    void writesBackWhatItRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        const QString path = dir_.filePath(u"list.txt"_s);
        writeFile(path, bytes);
        const auto list = readTargetList(path);
        QVERIFY(list);
        QCOMPARE(int(list->encoding), encoding);
        // Passing back the encoding that was read is what brings the same mark and the same bytes
        // into the new file.
        writeTargetList(path, list->lines, list->encoding);
        QCOMPARE(readFile(path), bytes);
    }

    void readsEveryLineEndAndWritesCrLf()
    {
        const QString path = dir_.filePath(u"ends.txt"_s);
        // Between "c\tC" and "d\tD" stand a CR LF pair and a lone LF, which make one empty line.
        // The last line has no break; it still counts, and is given one when written.
        writeFile(path, utf8Mark() + "a\tA\nb\tB\rc\tC\r\n\nd\tD");
        const auto list = readTargetList(path);
        QVERIFY(list);
        QCOMPARE(list->lines, (QStringList{u"a\tA"_s, u"b\tB"_s, u"c\tC"_s, QString(), u"d\tD"_s}));
        writeTargetList(path, list->lines, list->encoding);
        QCOMPARE(readFile(path), utf8Mark() + "a\tA\r\nb\tB\r\nc\tC\r\n\r\nd\tD\r\n");
    }

    // Characters the legacy code page lacks would be written as '?': such a list goes as UTF-8.
    void legacyListThatWouldLoseCharactersIsWrittenAsUtf8_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("utf8");
        // The second line puts a wide tilde beside a backslash and an ASCII tilde. The code page
        // has all three as separate characters.
        QTest::newRow("japanese fits") << QStringList{u"図面ソフト　旧版\tZ.App"_s, u"～\\\t~"_s} << false;
        // The first line would fit, but one character in the second is enough to change the
        // encoding, since the whole list is written in one.
        QTest::newRow("e acute") << QStringList{u"A\tx"_s, u"Café\tCafe.App"_s} << true;
        QTest::newRow("hangul") << QStringList{u"캐드\tK.App"_s} << true;
    }
    void legacyListThatWouldLoseCharactersIsWrittenAsUtf8()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, utf8);
        // Legacy is asked for in each row. The mark at the start shows whether UTF-8 was used
        // instead, and lets decodeWithBom choose the right decoder below.
        const QByteArray bytes = encodeTargetList(lines, TextEncoding::Legacy);
        QCOMPARE(bytes.startsWith(utf8Mark()), utf8);
        const DecodedText back = decodeWithBom(bytes);
        QCOMPARE(back.text, lines.join(u"\r\n"_s) + u"\r\n"_s);
    }

    void onlyARegularFileIsAList()
    {
        QVERIFY(!readTargetList(dir_.filePath(u"missing.txt"_s)));
        QVERIFY(QDir(dir_.path()).mkdir(u"folder.txt"_s));
        QVERIFY(!readTargetList(dir_.filePath(u"folder.txt"_s)));
        // The null device can be opened and reads as empty, so it would pass for an empty list if
        // the kind of file were not looked at.
        QVERIFY(!readTargetList(u"/dev/null"_s));

        // A pipe without a writer: opening it for reading in the usual way waits forever.
        const QByteArray fifo = QFile::encodeName(dir_.filePath(u"fifo.txt"_s));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The read runs on its own thread, so that a blocked open shows up as a timeout instead of
        // hanging the test.
        auto reading = std::async(std::launch::async, [&] { return readTargetList(QFile::decodeName(fifo)); });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // The future from std::async waits for its task when destroyed, so the blocked reader
            // must be released before QFAIL returns. Opening the write end completes the reader's
            // open, and closing it gives end of file. O_NONBLOCK keeps this open from waiting in
            // turn.
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); // lets the reader go
            ::close(writer);
            QFAIL("reading a pipe blocked");
        }
        QVERIFY(!reading.get());
    }

    void unwritablePlaceIsAnErrorWithThePath()
    {
        // A folder where the list should be: nothing can replace it.
        const QTemporaryDir dir;
        const QString path = dir.filePath(u"taken"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"taken"_s));
        try {
            writeTargetList(path, {u"A\tx"_s}, TextEncoding::Legacy);
            QFAIL("no error");
        } catch (const Error& e) {
            // The message is the path in native form, then ": ", then a reason. The size check
            // below ensures that the reason is not empty.
            QVERIFY2(e.text().startsWith(QDir::toNativeSeparators(path) + u": "_s), qPrintable(e.text()));
            QVERIFY(e.text().size() > path.size() + 2);
        }
        QVERIFY(QFileInfo(path).isDir());
        // Hidden files are listed too, so a temporary file with a leading dot would be found as
        // well.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()); // no leftovers
    }

    void unreadableFileIsAnErrorWithThePath()
    {
        // A regular file whose reading fails.
        try {
            // Reading starts at address 0 of the process, where nothing is mapped. The file is
            // regular by type, so the error has to come from the read itself and not from the
            // check of its kind.
            readTargetList(u"/proc/self/mem"_s);
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(e.text().startsWith(u"/proc/self/mem: "_s), qPrintable(e.text()));
        }
    }

private:
    // QVERIFY returns from the function it stands in, so the helper has to be void. The file is
    // closed when "f" goes out of scope, which puts the bytes on disk before the caller uses the
    // path.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // One folder serves the whole run and is deleted with the test object. The tests use different
    // file names in it, and the rows of one test overwrite the same file.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestTargetCadList)
#include "tst_targetcadlist.moc"
