#include "TextCoordPrinting.h"
#include "common/Error.h"
#include "editor/TextEditor.h"

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace ordanex;

class TestTextEditor : public QObject {
    Q_OBJECT

private slots:
    void looksAsTheAreasAsk();
    void tabKeyInWorkArea();
    void linesOfAnEmptyEditorAndBeyondTheEnd();
    void setLinesIsOneUndoStep();
    void caretAndSelectionEnds();
    void searchSelectsTheMatchAndScrollsToIt();
    void replaceAllIsOneUndoStep();
    void invalidPatternLeavesTheTextAlone();
    void clickAndKeyReleaseAreSignalled();
    void leavesFileDropsToTheWindow();
};

void TestTextEditor::looksAsTheAreasAsk()
{
    TextEditor editor;
    QCOMPARE(editor.font().families().value(0), QStringLiteral("ＭＳ ゴシック"));
    QCOMPARE(editor.font().pixelSize(), 15);
    QCOMPARE(editor.palette().color(QPalette::Text), QColor(Qt::white));
    QVERIFY(editor.palette().color(QPalette::Base).lightness() < 64);
    QCOMPARE(editor.tabStopDistance(), 4.0 * editor.fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    // The gutter widens with the number of lines.
    const int narrow = editor.gutterWidth();
    editor.setLines(QStringList(1000, QStringLiteral("x")));
    QVERIFY(editor.gutterWidth() > narrow);
}

void TestTextEditor::tabKeyInWorkArea()
{
    QWidget window;
    auto* before = new QLineEdit(&window);
    auto* editor = new TextEditor(&window);
    auto* after = new QLineEdit(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(before);
    layout->addWidget(editor);
    layout->addWidget(after);
    editor->setTabInsertsTab(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);

    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->lines(), QStringList{QStringLiteral("a\t")});
    QCOMPARE(QApplication::focusWidget(), editor);

    // Off, the editor is an ordinary stop of the focus chain.
    editor->setTabInsertsTab(false);
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), editor);
}

void TestTextEditor::linesOfAnEmptyEditorAndBeyondTheEnd()
{
    TextEditor editor;
    QCOMPARE(editor.lines(), QStringList());
    QCOMPARE(editor.lineCount(), 0);
    QCOMPARE(editor.caretY(), 1);
    QCOMPARE(editor.line(editor.caretY()), QString());

    editor.setLines({QStringLiteral("a\u00a0b"), QString(), QStringLiteral("c")});
    QCOMPARE(editor.lineCount(), 3);
    QCOMPARE(editor.line(1), QStringLiteral("a\u00a0b")); // no blank is turned into a space
    QCOMPARE(editor.line(4), QString());
    QCOMPARE(editor.line(0), QString());
}

void TestTextEditor::setLinesIsOneUndoStep()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("a"), QStringLiteral("b")});
    editor.setLines({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    QCOMPARE(editor.lines(), (QStringList{"x", "y", "z"}));
    QCOMPARE(editor.caretXY(), (TextCoord{1, 1}));
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"a", "b"}));
    editor.setLines({});
    QCOMPARE(editor.lineCount(), 0);
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"a", "b"}));
}

void TestTextEditor::caretAndSelectionEnds()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("abcd"), QStringLiteral("ef")});

    editor.setCaretXY({9, 1}); // pulled back onto the line
    QCOMPARE(editor.caretXY(), (TextCoord{5, 1}));
    editor.setCaretY(2);
    QCOMPARE(editor.caretXY(), (TextCoord{3, 2}));
    editor.setCaretY(7);
    QCOMPARE(editor.caretY(), 2);
    QCOMPARE(editor.blockBegin(), editor.caretXY());
    QCOMPARE(editor.blockEnd(), editor.caretXY());

    editor.setCaretXY({2, 1});
    editor.setBlockEnd({2, 2});
    QCOMPARE(editor.selectedText(), QStringLiteral("bcd\u2029e"));
    QCOMPARE(editor.blockBegin(), (TextCoord{2, 1}));
    QCOMPARE(editor.blockEnd(), (TextCoord{2, 2}));
    editor.setBlockBegin({4, 1});
    QCOMPARE(editor.selectedText(), QStringLiteral("d\u2029e"));
    QCOMPARE(editor.caretXY(), (TextCoord{2, 2}));

    // Collapsing, as a search without result does it.
    editor.setBlockBegin(editor.blockEnd());
    QVERIFY(!editor.selectionAvailable());
    QCOMPARE(editor.caretXY(), (TextCoord{2, 2}));
    editor.setCaretXY({1, 1});
    editor.setBlockEnd({3, 1});
    editor.setBlockEnd(editor.blockBegin());
    QCOMPARE(editor.caretXY(), (TextCoord{1, 1}));
}

void TestTextEditor::searchSelectsTheMatchAndScrollsToIt()
{
    TextEditor editor;
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QStringList lines(2000, QStringLiteral("filler"));
    lines[1500] = QStringLiteral("xx target yy target");
    editor.setLines(lines);

    QCOMPARE(editor.searchReplace(QStringLiteral("target"), {}, ssoEntireScope), 1);
    QCOMPARE(editor.selectedText(), QStringLiteral("target"));
    QCOMPARE(editor.caretXY(), (TextCoord{10, 1501}));
    QVERIFY(editor.viewport()->rect().contains(editor.cursorRect()));

    QCOMPARE(editor.searchReplace(QStringLiteral("target"), {}, ssoEntireScope | ssoBackwards), 1);
    QCOMPARE(editor.blockBegin(), (TextCoord{14, 1501}));
    QCOMPARE(editor.caretXY(), (TextCoord{14, 1501}));

    QCOMPARE(editor.searchReplace(QStringLiteral("absent"), {}, ssoEntireScope), 0);
    QCOMPARE(editor.blockBegin(), (TextCoord{14, 1501})); // untouched when nothing is found
}

void TestTextEditor::replaceAllIsOneUndoStep()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("a1 a2"), QStringLiteral("-"), QStringLiteral("a3")});
    editor.setSearchEngine(SearchEngine::Regex);
    QCOMPARE(editor.searchReplace(QStringLiteral("a(\\d)"), QStringLiteral("<$1>\\n"),
                                  ssoReplace | ssoReplaceAll | ssoEntireScope),
             3);
    QCOMPARE(editor.lines(), (QStringList{"<1>", " <2>", "", "-", "<3>", ""}));
    QCOMPARE(editor.caretXY(), (TextCoord{1, 6}));
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"a1 a2", "-", "a3"}));
}

void TestTextEditor::invalidPatternLeavesTheTextAlone()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("a(b")});
    editor.setSearchEngine(SearchEngine::Regex);
    QVERIFY_THROWS_EXCEPTION(Error, editor.searchReplace(QStringLiteral("("), QStringLiteral("x"),
                                                         ssoReplace | ssoReplaceAll | ssoEntireScope));
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("a(b")});
}

void TestTextEditor::clickAndKeyReleaseAreSignalled()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("one"), QStringLiteral("two")});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QSignalSpy clicks(&editor, &TextEditor::clicked);
    QSignalSpy keys(&editor, &TextEditor::keyReleased);

    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Down);
    QCOMPARE(keys.count(), 1);
    QCOMPARE(keys.first().first().toInt(), int(Qt::Key_Down));
    QCOMPARE(editor.caretY(), 2);

    const QPoint firstLine = editor.cursorRect(TextCoord{1, 1}).center();
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, firstLine);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(editor.caretY(), 1);
    QTest::mouseClick(editor.viewport(), Qt::RightButton, {}, firstLine);
    QCOMPARE(clicks.count(), 1);
}

void TestTextEditor::leavesFileDropsToTheWindow()
{
    struct Probe : TextEditor {
        using TextEditor::canInsertFromMimeData;
    } editor;
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/parts.txt"))});
    file.setText(QStringLiteral("/data/parts.txt"));
    QVERIFY(!editor.canInsertFromMimeData(&file));
    QMimeData text;
    text.setText(QStringLiteral("parts"));
    QVERIFY(editor.canInsertFromMimeData(&text));
}

QTEST_MAIN(TestTextEditor)
#include "tst_texteditor.moc"
