/*
 * Checks how a file is read into a text editor and how spaces are cleaned up there. The loading
 * tests write files into a temporary directory, pass their paths to loadPasteFile and compare the
 * editor's lines. Failures are expected as exceptions of type Error that leave the editor as it
 * was. Undo is used to show that a load or a clean-up can be taken back in one step.
 */
#include "common/Error.h"
#include "editor/PasteArea.h"
#include "editor/TextEditor.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace ordanex;

namespace {

// Opening for writing empties an existing file, so the rows of a test can use the same name again.
// A failed check returns from this helper only, with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// The encoder writes no byte order mark by default, so the rows that want one put it in front
// themselves.
QByteArray utf16(const QString& text, QStringEncoder::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

} // namespace

class TestPasteArea : public QObject {
    Q_OBJECT

private slots:
    void readsEachEncodingAndLineBreak_data();
    void readsEachEncodingAndLineBreak();
    void usesALongPathWhole();
    void unreadableFileLeavesThePasteAreaAlone();
    void spaceCleanUp();

private:
    // One directory serves all tests of the object and is removed with its files when the object
    // goes.
    QTemporaryDir dir_;
};

void TestPasteArea::readsEachEncodingAndLineBreak_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    // The expected lines of all five rows that differ only in encoding.
    const QStringList japanese{QStringLiteral("部品リスト"), QStringLiteral("A")};
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("部品リスト\r\nA").toUtf8() << japanese;
    QTest::newRow("utf-16 le mark") << QByteArray("\xFF\xFE", 2)
            + utf16(QStringLiteral("部品リスト\nA"), QStringEncoder::Utf16LE)
                                    << japanese;
    QTest::newRow("utf-16 be mark") << QByteArray("\xFE\xFF", 2)
            + utf16(QStringLiteral("部品リスト\nA"), QStringEncoder::Utf16BE)
                                    << japanese;
    QTest::newRow("utf-8 without mark") << QStringLiteral("部品リスト\nA").toUtf8() << japanese;
    // The first byte cannot start a UTF-8 sequence, so these bytes are not valid UTF-8.
    QTest::newRow("shift_jis") << QByteArray("\x95\x94\x95\x69\x83\x8a\x83\x58\x83\x67\r\nA") << japanese;
    QTest::newRow("final break adds an empty line") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b", ""};
    // The literal is split because a hex escape takes in all hex digits that follow, and the "c"
    // would become part of it. The "b" in the next row is kept apart for the same reason.
    QTest::newRow("lone CR and U+2028") << QByteArray("a\rb\xE2\x80\xA8"
                                                      "c")
                                        << QStringList{"a", "b", "c"};
    QTest::newRow("U+2029 breaks no line") << QByteArray("a\xE2\x80\xA9"
                                                         "b\n")
                                           << QStringList{QStringLiteral("a\u2029b"), ""};
    // An empty file gives no lines at all, whereas splitting an empty string in LineStore gives
    // one empty line.
    QTest::newRow("empty file") << QByteArray() << QStringList();
}

void TestPasteArea::readsEachEncodingAndLineBreak()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString path = dir_.filePath(QStringLiteral("drop.txt"));
    writeFile(path, bytes);

    TextEditor pasteArea;
    pasteArea.setLines({QStringLiteral("old")});
    loadPasteFile(pasteArea, path);
    QCOMPARE(pasteArea.lines(), lines);
    // A single undo brings the old text back, so the load is one step in the history.
    pasteArea.undo();
    QCOMPARE(pasteArea.lines(), QStringList{QStringLiteral("old")});
}

void TestPasteArea::usesALongPathWhole()
{
    // Three long folders put the file's path far beyond 254 characters; the path cut there
    // names another file, which must not be the one read.
    QString folder = dir_.path();
    for (char c : {'a', 'b', 'c'}) {
        folder += QLatin1Char('/') + QString(100, QLatin1Char(c));
        QVERIFY(QDir().mkpath(folder));
    }
    const QString path = folder + QStringLiteral("/drop.txt");
    QVERIFY(path.size() > 300);
    writeFile(path, "real");
    // A cut within one of the hundred-letter names leaves a shorter name in a folder that exists.
    // The decoy can therefore be created there, and a reader that cuts the path would find it and
    // not fail.
    const QString cut = path.left(254);
    QVERIFY(QFileInfo(cut).dir().exists());
    writeFile(cut, "decoy");

    TextEditor pasteArea;
    loadPasteFile(pasteArea, path);
    QCOMPARE(pasteArea.lines(), QStringList{QStringLiteral("real")});
}

void TestPasteArea::unreadableFileLeavesThePasteAreaAlone()
{
    TextEditor pasteArea;
    pasteArea.setLines({QStringLiteral("kept")});
    // Covers a path with no file behind it and a path that is a directory.
    for (const QString& path : {dir_.filePath(QStringLiteral("missing.txt")), dir_.path()}) {
        QVERIFY_THROWS_EXCEPTION(Error, loadPasteFile(pasteArea, path));
        QCOMPARE(pasteArea.lines(), QStringList{QStringLiteral("kept")});
    }
}

// ASCII spaces and tabs go from both ends of a line, and lines left empty by that are dropped.
// Ideographic spaces are kept, so the line made of two of them stays.
void TestPasteArea::spaceCleanUp()
{
    const QStringList before{QStringLiteral("  a  "), QString(), QStringLiteral("\tb"), QStringLiteral("　　"),
                             QStringLiteral("   "),   QString()};
    TextEditor pasteArea;
    pasteArea.setLines(before);
    cleanUpSpaces(pasteArea);
    QCOMPARE(pasteArea.lines(), (QStringList{"a", "b", QStringLiteral("　　")}));
    pasteArea.undo();
    QCOMPARE(pasteArea.lines(), before);

    TextEditor empty;
    cleanUpSpaces(empty);
    // Cleaning an editor without lines must not leave one empty line behind.
    QCOMPARE(empty.lineCount(), 0);
}

QTEST_MAIN(TestPasteArea)
#include "tst_pastearea.moc"
