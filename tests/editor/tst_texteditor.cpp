#include "TextCoordPrinting.h"
#include "common/Error.h"
#include "editor/TextEditor.h"

#include <QAccessible>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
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
    void editingByKeys_data();
    void editingByKeys();
    void typingIsOneUndoStepAndRedoes();
    void inputMethodComposesThenCommits();
    void mouseSelectsAndShiftClickExtends();
    void dropsTextAtThePointer();
    void readAndEditedThroughAccessibility();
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
    QVERIFY_THROWS_EXCEPTION(
        Error,
        editor.searchReplace(QStringLiteral("("), QStringLiteral("x"), ssoReplace | ssoReplaceAll | ssoEntireScope));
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

// Steps: "=text" types the text, anything else is a key sequence such as "Shift+Left".
void TestTextEditor::editingByKeys_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TextCoord>("caret");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<TextCoord>("caretAfter");

    QTest::newRow("typing and Return split the line")
        << QStringList{"ad"} << TextCoord{2, 1} << QStringList{"=bc", "Return", "=x"} << QStringList{"abc", "xd"}
        << TextCoord{2, 2};
    QTest::newRow("Backspace at a line's start joins it to the one above")
        << QStringList{"ab", "cd"} << TextCoord{1, 2} << QStringList{"Backspace"} << QStringList{"abcd"}
        << TextCoord{3, 1};
    QTest::newRow("Delete at a line's end joins the next")
        << QStringList{"ab", "cd"} << TextCoord{3, 1} << QStringList{"Del"} << QStringList{"abcd"} << TextCoord{3, 1};
    QTest::newRow("Backspace at the start of the text changes nothing")
        << QStringList{"ab"} << TextCoord{1, 1} << QStringList{"Backspace"} << QStringList{"ab"} << TextCoord{1, 1};
    QTest::newRow("Shift+Right selects, typing replaces the selection")
        << QStringList{"abcd"} << TextCoord{2, 1} << QStringList{"Shift+Right", "Shift+Right", "=X"}
        << QStringList{"aXd"} << TextCoord{3, 1};
    QTest::newRow("Up and Down keep the column through a short line")
        << QStringList{"xxxx", "xx", "xxxx"} << TextCoord{4, 1} << QStringList{"Down", "Down", "=*"}
        << QStringList{"xxxx", "xx", "xxx*x"} << TextCoord{5, 3};
    QTest::newRow("Home and End") << QStringList{"abc"} << TextCoord{2, 1} << QStringList{"End", "=>", "Home", "=<"}
                                  << QStringList{"<abc>"} << TextCoord{2, 1};
    QTest::newRow("select all and type over")
        << QStringList{"a", "b", "c"} << TextCoord{1, 2} << QStringList{"Ctrl+Home", "Ctrl+Shift+End", "=z"}
        << QStringList{"z"} << TextCoord{2, 1};
    QTest::newRow("a surrogate pair is one character")
        << QStringList{QStringLiteral("a\U0001F600b")} << TextCoord{2, 1} << QStringList{"Shift+Right", "Del"}
        << QStringList{"ab"} << TextCoord{2, 1};
    QTest::newRow("copy and paste over lines")
        << QStringList{"one", "two"} << TextCoord{1, 1}
        << QStringList{"Shift+Down", "Shift+Right", "Ctrl+C", "Ctrl+End", "Ctrl+V"} << QStringList{"one", "twoone", "t"}
        << TextCoord{2, 3};
    QTest::newRow("cut, paste twice, undo the second")
        << QStringList{"abc"} << TextCoord{1, 1} << QStringList{"Shift+End", "Ctrl+X", "Ctrl+V", "Ctrl+V", "Ctrl+Z"}
        << QStringList{"abc"} << TextCoord{4, 1};
}

void TestTextEditor::editingByKeys()
{
    QFETCH(QStringList, lines);
    QFETCH(TextCoord, caret);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, result);
    QFETCH(TextCoord, caretAfter);
    TextEditor editor;
    editor.resize(300, 200);
    editor.setLines(lines);
    editor.setCaretXY(caret);
    for (const QString& step : steps) {
        if (step.startsWith(u'=')) {
            QTest::keyClicks(&editor, step.mid(1));
            continue;
        }
        const QKeyCombination key = QKeySequence::fromString(step)[0];
        QTest::keyClick(&editor, key.key(), key.keyboardModifiers());
    }
    QCOMPARE(editor.lines(), result);
    QCOMPARE(editor.caretXY(), caretAfter);
}

void TestTextEditor::typingIsOneUndoStepAndRedoes()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("x")});
    QTest::keyClicks(&editor, QStringLiteral("abc"));
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("de"));
    QCOMPARE(editor.lines(), (QStringList{"abc", "dex"}));
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"abc", "x"}));
    editor.undo();
    editor.undo();
    QCOMPARE(editor.lines(), QStringList{"x"});
    QCOMPARE(editor.caretXY(), (TextCoord{1, 1}));
    editor.redo();
    QCOMPARE(editor.lines(), QStringList{"abcx"});
    QCOMPARE(editor.caretXY(), (TextCoord{4, 1}));
    QVERIFY(editor.isRedoAvailable());
    QTest::keyClicks(&editor, QStringLiteral("!"));
    QVERIFY(!editor.isRedoAvailable()); // a new edit drops what could be redone
}

void TestTextEditor::inputMethodComposesThenCommits()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("部品")});
    editor.setCaretXY({2, 1});
    QInputMethodEvent compose(QStringLiteral("にほん"), {});
    QApplication::sendEvent(&editor, &compose);
    // The composition is shown, not yet text.
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("部品")});
    QCOMPARE(editor.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("部品"));
    QCOMPARE(editor.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(&editor, &commit);
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("部日本品")});
    QCOMPARE(editor.caretXY(), (TextCoord{4, 1}));
    QVERIFY(editor.inputMethodQuery(Qt::ImEnabled).toBool());
    QVERIFY(editor.inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
    editor.undo();
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("部品")});
}

void TestTextEditor::mouseSelectsAndShiftClickExtends()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("abcdef"), QStringLiteral("ghijkl")});
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QPoint from = editor.cursorRect(TextCoord{2, 1}).center();
    const QPoint to = editor.cursorRect(TextCoord{3, 2}).center();
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, editor.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &move);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(editor.selectedText(), QStringLiteral("bcdef\u2029gh"));
    QCOMPARE(editor.caretXY(), (TextCoord{3, 2}));

    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      editor.cursorRect(TextCoord{5, 2}).center());
    QCOMPARE(editor.blockBegin(), (TextCoord{2, 1}));
    QCOMPARE(editor.blockEnd(), (TextCoord{5, 2}));
}

void TestTextEditor::dropsTextAtThePointer()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("abcd")});
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QPoint at = editor.cursorRect(TextCoord{3, 1}).center();

    QMimeData text;
    text.setText(QStringLiteral("X\nY"));
    // A drop goes where the drag entered and was taken.
    QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(editor.lines(), (QStringList{"abX", "Ycd"}));

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/parts.txt"))});
    QDragEnterEvent fileEnter(at, Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &fileEnter);
    QVERIFY(!fileEnter.isAccepted());
    QDropEvent fileDrop(at, Qt::CopyAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &fileDrop);
    QVERIFY(!fileDrop.isAccepted());
    QCOMPARE(editor.lines(), (QStringList{"abX", "Ycd"}));
    editor.undo();
    QCOMPARE(editor.lines(), QStringList{"abcd"});
}

void TestTextEditor::readAndEditedThroughAccessibility()
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("作業エリア"), &window);
    auto* editor = new TextEditor(&window);
    label->setBuddy(editor);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    layout->addWidget(editor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    editor->setLines({QStringLiteral("ab"), QStringLiteral("部品")});

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(editor);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QCOMPARE(a->text(QAccessible::Name), QStringLiteral("作業エリア"));
    QVERIFY(a->state().editable);
    QVERIFY(a->state().multiLine);
    QCOMPARE(a->text(QAccessible::Value), QStringLiteral("ab\n部品"));

    QAccessibleTextInterface* text = a->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 5);
    QCOMPARE(text->text(1, 4), QStringLiteral("b\n部"));
    editor->setCaretXY({2, 2});
    QCOMPARE(text->cursorPosition(), 4);
    text->setSelection(0, 1, 4);
    QCOMPARE(editor->blockBegin(), (TextCoord{2, 1}));
    QCOMPARE(editor->blockEnd(), (TextCoord{2, 2}));
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 4);
    const QRect rect = text->characterRect(4);
    QVERIFY(!rect.isEmpty());
    QCOMPARE(text->offsetAtPoint(rect.center()), 4);

    QAccessibleEditableTextInterface* edit = a->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(2, QStringLiteral("c"));
    QCOMPARE(editor->lines(), (QStringList{"abc", QStringLiteral("部品")}));
    edit->replaceText(0, 1, QStringLiteral("A"));
    edit->deleteText(3, 4);
    QCOMPARE(editor->lines(), QStringList{QStringLiteral("Abc部品")});
    editor->undo();
    QCOMPARE(editor->lines(), (QStringList{"Abc", QStringLiteral("部品")}));

    // Without a label, the accessible name names it.
    TextEditor named;
    named.setAccessibleName(QStringLiteral("ペーストエリア"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&named)->text(QAccessible::Name), QStringLiteral("ペーストエリア"));
}

QTEST_MAIN(TestTextEditor)
#include "tst_texteditor.moc"
