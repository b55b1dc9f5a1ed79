/*
 * Drives the text editor widget with synthetic key, mouse, drag, input-method and accessibility
 * events, then checks the lines, caret, selection, scroll position and undo history that result.
 * One slot leaves the widget out and checks the layout cache directly against a line model. Every
 * slot builds its own objects, so what tests share is application-wide: keyboard focus, the
 * clipboard and the input method. Slots that click, measure or need focus show the window and wait
 * for it first. TextCoord counts columns and lines from 1, a column being one UTF-16 unit, while
 * LinePos and accessibility offsets count from 0.
 */
#include "TextCoordPrinting.h"
#include "common/Error.h"
#include "editor/LineLayoutCache.h"
#include "editor/TextEditor.h"

#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

using namespace ordanex;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not run
// as a test of its own: it fills the table for the slot of the same name without the suffix, which
// then runs once per row.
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
    void layoutsAreKeptUntilTheirLineChanges();
    void aBlinkRepaintsOnlyTheCaret();
    void horizontalRangeFollowsTheWidestLine();
    void draggingPastAnEdgeKeepsScrolling();
    void compositionEndsWithClicksLoadsAndUndo();
    void screenReadersReadAroundAnOffset();
    void currentLineIsHighlightedWhenAsked();
};

// Looks at an editor that has not been shown or configured, so the font, the colours and the tab
// width have to come from its construction alone.
void TestTextEditor::looksAsTheAreasAsk()
{
    TextEditor editor;
    // The face asked for first is the one used: a family missing from the system would send
    // every text layout searching for a stand-in.
    QCOMPARE(QFontInfo(editor.font()).family(), editor.font().families().value(0));
    QCOMPARE(editor.font().pixelSize(), 15);
    QCOMPARE(editor.palette().color(QPalette::Text), QColor(Qt::white));
    // Lightness runs from 0 to 255, so below 64 means the darkest quarter, against which the white
    // text above can be read.
    QVERIFY(editor.palette().color(QPalette::Base).lightness() < 64);
    // A tab stop is four blanks wide in the editor's own font, so the distance has to be set again
    // whenever the font changes.
    QCOMPARE(editor.tabStopDistance(), 4.0 * editor.fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    // The gutter widens with the number of lines.
    const int narrow = editor.gutterWidth();
    // The width was taken while the editor was empty; 1000 lines are a jump large enough to need a
    // wider gutter.
    editor.setLines(QStringList(1000, QStringLiteral("x")));
    QVERIFY(editor.gutterWidth() > narrow);
}

// Checks both settings of the tab switch. When on, the Tab key belongs to the text and the focus
// chain passes the editor by; when off, the editor is reached by Tab like its neighbours. The two
// line edits around it give the chain a place to start and a place to land.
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
    // Focus moves by key need a window that is really on the screen, so nothing is typed before it
    // is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    before->setFocus();
    // The editor stands between the two line edits, yet Tab goes from the first straight to the
    // last.
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);

    // Focus can still be given from code while Tab skips the editor.
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("a"));
    QTest::keyClick(editor, Qt::Key_Tab);
    QCOMPARE(editor->lines(), QStringList{QStringLiteral("a\t")});
    // The Tab key was used up as text, so it did not also move the focus.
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

// Loading new lines replaces the whole text as a single edit that can be undone, and puts the
// caret at the start. One undo must bring back the earlier text, even when the load emptied the
// editor.
void TestTextEditor::setLinesIsOneUndoStep()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("a"), QStringLiteral("b")});
    editor.setLines({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    QCOMPARE(editor.lines(), (QStringList{"x", "y", "z"}));
    QCOMPARE(editor.caretXY(), (TextCoord{Column{1}, Line{1}}));
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"a", "b"}));
    // This load follows an undo, so it is a new edit on top of "a", "b"; the next undo returns to
    // those two lines and not to "x", "y", "z".
    editor.setLines({});
    QCOMPARE(editor.lineCount(), 0);
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"a", "b"}));
}

// Fixes how positions are clamped and which end of a selection moves. The caret sits at the block
// end here, so setting the end carries the caret along, while setting the beginning leaves it
// where it is.
void TestTextEditor::caretAndSelectionEnds()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("abcd"), QStringLiteral("ef")});

    editor.setCaretXY(TextCoord{Column{9}, Line{1}}); // pulled back onto the line
    // The last valid column is one past the text: "abcd" has four characters, so column 9 becomes
    // 5.
    QCOMPARE(editor.caretXY(), (TextCoord{Column{5}, Line{1}}));
    editor.setCaretY(2);
    // Moving by line keeps the column as far as the new line allows: column 5 is cut to 3, just
    // after "ef".
    QCOMPARE(editor.caretXY(), (TextCoord{Column{3}, Line{2}}));
    editor.setCaretY(7);
    QCOMPARE(editor.caretY(), 2);
    // Without a selection both ends of the block equal the caret.
    QCOMPARE(editor.blockBegin(), editor.caretXY());
    QCOMPARE(editor.blockEnd(), editor.caretXY());

    editor.setCaretXY(TextCoord{Column{2}, Line{1}});
    editor.setBlockEnd(TextCoord{Column{2}, Line{2}});
    // Selected text separates lines with U+2029, not with a newline, so code that uses it has to
    // convert the break itself.
    QCOMPARE(editor.selectedText(), QStringLiteral("bcd\u2029e"));
    QCOMPARE(editor.blockBegin(), (TextCoord{Column{2}, Line{1}}));
    QCOMPARE(editor.blockEnd(), (TextCoord{Column{2}, Line{2}}));
    editor.setBlockBegin(TextCoord{Column{4}, Line{1}});
    QCOMPARE(editor.selectedText(), QStringLiteral("d\u2029e"));
    QCOMPARE(editor.caretXY(), (TextCoord{Column{2}, Line{2}}));

    // Collapsing, as a search without result does it.
    editor.setBlockBegin(editor.blockEnd());
    QVERIFY(!editor.selectionAvailable());
    QCOMPARE(editor.caretXY(), (TextCoord{Column{2}, Line{2}}));
    editor.setCaretXY(TextCoord{Column{1}, Line{1}});
    editor.setBlockEnd(TextCoord{Column{3}, Line{1}});
    // Collapsing the other way pulls the caret from column 3 back to column 1, because it follows
    // the block end.
    editor.setBlockEnd(editor.blockBegin());
    QCOMPARE(editor.caretXY(), (TextCoord{Column{1}, Line{1}}));
}

// Searches a long text in a small window, so the match can be in view only if the search scrolled
// to it. The return value is the number of matches handled: 1 for a hit, 0 for none.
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
    // A forward match leaves the caret behind it: the first target starts at column 4 and is six
    // characters long, so the caret is at column 10.
    QCOMPARE(editor.caretXY(), (TextCoord{Column{10}, Line{1501}}));
    QVERIFY(editor.viewport()->rect().contains(editor.cursorRect()));

    // Searching backwards over the entire scope starts from the end of the text and finds the
    // second target. The caret then stands at the front of the match, so the selection's beginning
    // and the caret coincide.
    QCOMPARE(editor.searchReplace(QStringLiteral("target"), {}, ssoEntireScope | ssoBackwards), 1);
    QCOMPARE(editor.blockBegin(), (TextCoord{Column{14}, Line{1501}}));
    QCOMPARE(editor.caretXY(), (TextCoord{Column{14}, Line{1501}}));

    QCOMPARE(editor.searchReplace(QStringLiteral("absent"), {}, ssoEntireScope), 0);
    QCOMPARE(editor.blockBegin(), (TextCoord{Column{14}, Line{1501}})); // untouched when nothing is found
}

// Replaces over the entire text with a capture group and a line break in the replacement, and
// expects one undo to take all of it back.
void TestTextEditor::replaceAllIsOneUndoStep()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("a1 a2"), QStringLiteral("-"), QStringLiteral("a3")});
    editor.setSearchEngine(SearchEngine::Regex);
    // In regex mode $1 inserts the captured digit and the two characters \n become a real line
    // break. "a1 a2" thus turns into "<1>", " <2>" and an empty rest; the blank between the
    // matches stays in front of "<2>".
    QCOMPARE(editor.searchReplace(QStringLiteral("a(\\d)"), QStringLiteral("<$1>\\n"),
                                  ssoReplace | ssoReplaceAll | ssoEntireScope),
             3);
    QCOMPARE(editor.lines(), (QStringList{"<1>", " <2>", "", "-", "<3>", ""}));
    // The caret ends behind the last replacement, whose line break opened the empty sixth line.
    QCOMPARE(editor.caretXY(), (TextCoord{Column{1}, Line{6}}));
    editor.undo();
    QCOMPARE(editor.lines(), (QStringList{"a1 a2", "-", "a3"}));
}

// A pattern that does not compile must raise an Error before any text is touched. The line itself
// contains the parenthesis, so falling back to a literal search would change it and be noticed.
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

// Checks the signals a window relies on to follow the caret: one for a released key, carrying the
// key code, and one for a click with the left button.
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

    // Asking the editor for the rectangle of a position keeps the click independent of the font,
    // the gutter width and the margins.
    const QPoint firstLine = editor.cursorRect(TextCoord{Column{1}, Line{1}}).center();
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, firstLine);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(editor.caretY(), 1);
    // A right click at the same spot must leave the count at 1.
    QTest::mouseClick(editor.viewport(), Qt::RightButton, {}, firstLine);
    QCOMPARE(clicks.count(), 1);
}

// A file dragged in must be refused by the editor so that the window around it can take the drop,
// while plain text is accepted.
void TestTextEditor::leavesFileDropsToTheWindow()
{
    // The using declaration makes the inherited method callable from the test; the struct adds no
    // behaviour.
    struct Probe : TextEditor {
        using TextEditor::canInsertFromMimeData;
    } editor;
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/data/parts.txt"))});
    // File managers often send the path as text along with the URL. The URL has to decide, or the
    // path would be typed into the editor.
    file.setText(QStringLiteral("/data/parts.txt"));
    QVERIFY(!editor.canInsertFromMimeData(&file));
    QMimeData text;
    text.setText(QStringLiteral("parts"));
    QVERIFY(editor.canInsertFromMimeData(&text));
}

// Steps: "=text" types the text one key per character, "~text" is one key event with the whole
// text, "#text" puts text on the clipboard, "@n" double-clicks and "@@n" triple-clicks at
// character n of the caret's line; anything else is a key sequence such as "Shift+Left".
void TestTextEditor::editingByKeys_data()
{
    // The names and types of the columns must match the QFETCH lines of the slot that reads them.
    // The caret is where the steps start, caretAfter where they must end.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TextCoord>("caret");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<TextCoord>("caretAfter");

    QTest::newRow("typing and Return split the line")
        << QStringList{"ad"} << TextCoord{Column{2}, Line{1}} << QStringList{"=bc", "Return", "=x"}
        << QStringList{"abc", "xd"} << TextCoord{Column{2}, Line{2}};
    QTest::newRow("Backspace at a line's start joins it to the one above")
        << QStringList{"ab", "cd"} << TextCoord{Column{1}, Line{2}} << QStringList{"Backspace"} << QStringList{"abcd"}
        << TextCoord{Column{3}, Line{1}};
    QTest::newRow("Delete at a line's end joins the next")
        << QStringList{"ab", "cd"} << TextCoord{Column{3}, Line{1}} << QStringList{"Del"} << QStringList{"abcd"}
        << TextCoord{Column{3}, Line{1}};
    QTest::newRow("Backspace at the start of the text changes nothing")
        << QStringList{"ab"} << TextCoord{Column{1}, Line{1}} << QStringList{"Backspace"} << QStringList{"ab"}
        << TextCoord{Column{1}, Line{1}};
    // Two steps from column 2 select "bc"; the typed X takes their place and leaves the caret
    // behind itself at column 3.
    QTest::newRow("Shift+Right selects, typing replaces the selection")
        << QStringList{"abcd"} << TextCoord{Column{2}, Line{1}} << QStringList{"Shift+Right", "Shift+Right", "=X"}
        << QStringList{"aXd"} << TextCoord{Column{3}, Line{1}};
    // The short middle line shows the caret at its end, but the wanted column 4 is remembered: on
    // the third line the star lands after three characters.
    QTest::newRow("Up and Down keep the column through a short line")
        << QStringList{"xxxx", "xx", "xxxx"} << TextCoord{Column{4}, Line{1}} << QStringList{"Down", "Down", "=*"}
        << QStringList{"xxxx", "xx", "xxx*x"} << TextCoord{Column{5}, Line{3}};
    QTest::newRow("Home and End") << QStringList{"abc"} << TextCoord{Column{2}, Line{1}}
                                  << QStringList{"End", "=>", "Home", "=<"} << QStringList{"<abc>"}
                                  << TextCoord{Column{2}, Line{1}};
    QTest::newRow("select all and type over")
        << QStringList{"a", "b", "c"} << TextCoord{Column{1}, Line{2}}
        << QStringList{"Ctrl+Home", "Ctrl+Shift+End", "=z"} << QStringList{"z"} << TextCoord{Column{2}, Line{1}};
    // The emoji takes two UTF-16 units, yet one Shift+Right selects both; removing half of it
    // would leave an invalid string.
    QTest::newRow("a surrogate pair is one character")
        << QStringList{QStringLiteral("a\U0001F600b")} << TextCoord{Column{2}, Line{1}}
        << QStringList{"Shift+Right", "Del"} << QStringList{"ab"} << TextCoord{Column{2}, Line{1}};
    // The caret advances by two columns for the one character typed, from 2 to 4, since columns
    // count UTF-16 units.
    QTest::newRow("a key typing a surrogate pair")
        << QStringList{"ab"} << TextCoord{Column{2}, Line{1}} << QStringList{QStringLiteral("~\U00020BB7")}
        << QStringList{QStringLiteral("a\U00020BB7b")} << TextCoord{Column{4}, Line{1}};
    QTest::newRow("a key typing a private-use character")
        << QStringList{"ab"} << TextCoord{Column{2}, Line{1}} << QStringList{QStringLiteral("~\uE000")}
        << QStringList{QStringLiteral("a\uE000b")} << TextCoord{Column{3}, Line{1}};
    // A joiner has no width and is not a printable character in the usual sense, so a filter on
    // typed text must let it through.
    QTest::newRow("a key typing a zero-width joiner")
        << QStringList{"ab"} << TextCoord{Column{2}, Line{1}} << QStringList{QStringLiteral("~\u200D")}
        << QStringList{QStringLiteral("a\u200Db")} << TextCoord{Column{3}, Line{1}};
    // The kana and its combining mark are two units but one step: Right goes from column 2 to 4,
    // and the typed bar moves the caret to 5.
    QTest::newRow("Right passes a voiced mark with its kana")
        << QStringList{QStringLiteral("a\u304B\u3099b")} << TextCoord{Column{2}, Line{1}} << QStringList{"Right", "=|"}
        << QStringList{QStringLiteral("a\u304B\u3099|b")} << TextCoord{Column{5}, Line{1}};
    QTest::newRow("Delete takes an emoji with its skin tone")
        << QStringList{QStringLiteral("a\U0001F44D\U0001F3FDb")} << TextCoord{Column{2}, Line{1}} << QStringList{"Del"}
        << QStringList{"ab"} << TextCoord{Column{2}, Line{1}};
    // The variation selector is itself a surrogate pair, so the cluster is three units long and
    // Left goes from column 5 to 2.
    QTest::newRow("Left passes an ideograph with its variation selector")
        << QStringList{QStringLiteral("a\u845B\U000E0100")} << TextCoord{Column{5}, Line{1}}
        << QStringList{"Left", "=|"} << QStringList{QStringLiteral("a|\u845B\U000E0100")}
        << TextCoord{Column{3}, Line{1}};
    // Three emoji of two units each and two joiners make eight units, from column 2 to 10, which
    // one key press has to select as a whole.
    QTest::newRow("Shift+Left selects a family emoji whole")
        << QStringList{QStringLiteral("a\U0001F468\u200D\U0001F469\u200D\U0001F467")} << TextCoord{Column{10}, Line{1}}
        << QStringList{"Shift+Left", "=b"} << QStringList{"ab"} << TextCoord{Column{3}, Line{1}};
    // Backspace differs from Delete on purpose here: it removes the last code point of a cluster,
    // so a mark typed by mistake can be corrected without losing the kana.
    QTest::newRow("Backspace takes back a voiced mark alone")
        << QStringList{QStringLiteral("\u304B\u3099")} << TextCoord{Column{3}, Line{1}} << QStringList{"Backspace"}
        << QStringList{QStringLiteral("\u304B")} << TextCoord{Column{2}, Line{1}};
    // The clipboard text is "1", a line separator and "2"; the separator has to become a line
    // break, not a character inside the line.
    QTest::newRow("a pasted U+2028 breaks the line")
        << QStringList{"ab"} << TextCoord{Column{2}, Line{1}} << QStringList{QStringLiteral("#1\u20282"), "Ctrl+V"}
        << QStringList{"a1", "2b"} << TextCoord{Column{2}, Line{2}};
    // Character classes do not split a word here: kanji, katakana, Latin letters and digits run on
    // up to the blank.
    QTest::newRow("double click selects a part name with its size")
        << QStringList{QStringLiteral("\u516D\u89D2\u30DC\u30EB\u30C8M8x20 \u90E8\u54C1")}
        << TextCoord{Column{1}, Line{1}} << QStringList{"@4", "=*"} << QStringList{QStringLiteral("* \u90E8\u54C1")}
        << TextCoord{Column{2}, Line{1}};
    QTest::newRow("double click selects kanji and full-width letters and digits as one")
        << QStringList{QStringLiteral("\u90E8\u54C1\u756A\u53F7\uFF21\uFF22\uFF23\uFF11\uFF12\uFF13")}
        << TextCoord{Column{1}, Line{1}} << QStringList{"@6", "=*"} << QStringList{"*"}
        << TextCoord{Column{2}, Line{1}};
    // Column 6 lies on the border between "hello" and the blank, where the word wins.
    QTest::newRow("double click after a word selects the word, not the blank")
        << QStringList{"hello world"} << TextCoord{Column{1}, Line{1}} << QStringList{"@6", "=*"}
        << QStringList{"* world"} << TextCoord{Column{2}, Line{1}};
    // Column 2 lies between the letter and the comma, and the comma is what gets replaced; the
    // blank behind it is not part of the run.
    QTest::newRow("double click on punctuation selects the run of it")
        << QStringList{"a, b"} << TextCoord{Column{1}, Line{1}} << QStringList{"@2", "=;"} << QStringList{"a; b"}
        << TextCoord{Column{3}, Line{1}};
    // The break belongs to the selection, so typing over it pulls "three" up onto the line of the
    // star.
    QTest::newRow("triple click selects the line with its break")
        << QStringList{"one two", "three"} << TextCoord{Column{1}, Line{1}} << QStringList{"@@3", "=*"}
        << QStringList{"*three"} << TextCoord{Column{2}, Line{1}};
    // The two Shift steps select "one", the break and the "t" of the second line. Pasted at the
    // end, this gives "twoone" and a new line "t".
    QTest::newRow("copy and paste over lines")
        << QStringList{"one", "two"} << TextCoord{Column{1}, Line{1}}
        << QStringList{"Shift+Down", "Shift+Right", "Ctrl+C", "Ctrl+End", "Ctrl+V"} << QStringList{"one", "twoone", "t"}
        << TextCoord{Column{2}, Line{3}};
    // The two pastes give "abcabc"; undo must take back one of them, not both, so pastes are not
    // merged into a single step.
    QTest::newRow("cut, paste twice, undo the second")
        << QStringList{"abc"} << TextCoord{Column{1}, Line{1}}
        << QStringList{"Shift+End", "Ctrl+X", "Ctrl+V", "Ctrl+V", "Ctrl+Z"} << QStringList{"abc"}
        << TextCoord{Column{4}, Line{1}};
}

// Plays the steps of one row against a fresh editor. The prefixes are tested first and whatever is
// left is read as a key sequence, so plain text without a prefix would be taken for a key name.
void TestTextEditor::editingByKeys()
{
    QFETCH(QStringList, lines);
    QFETCH(TextCoord, caret);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, result);
    QFETCH(TextCoord, caretAfter);
    TextEditor editor;
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.setLines(lines);
    editor.setCaretXY(caret);
    for (const QString& step : steps) {
        if (step.startsWith(u'=')) {
            QTest::keyClicks(&editor, step.mid(1));
            continue;
        }
        if (step.startsWith(u'~')) {
            // The whole text travels in a single key event, so both halves of a surrogate pair
            // arrive together.
            QTest::sendKeyEvent(QTest::Click, &editor, Qt::Key_unknown, step.mid(1), Qt::NoModifier);
            continue;
        }
        if (step.startsWith(u'#')) {
            // The clipboard outlives the row. A row that pastes therefore fills it first, by this
            // step or by copying or cutting.
            QGuiApplication::clipboard()->setText(step.mid(1));
            continue;
        }
        if (step.startsWith(u'@')) {
            const bool triple = step.startsWith(QLatin1String("@@"));
            const int x = step.mid(triple ? 2 : 1).toInt();
            // Taken anew at each step, because earlier steps may have moved the caret to another
            // line or scrolled. The point is where the caret would stand before character n, on
            // the border between two characters.
            const QPoint at = editor.cursorRect(TextCoord{Column{x}, Line{editor.caretY()}}).center();
            QTest::mouseDClick(editor.viewport(), Qt::LeftButton, {}, at);
            // A third click at the same point, right after the double click, makes it a triple
            // click.
            if (triple)
                QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, at);
            continue;
        }
        const QKeyCombination key = QKeySequence::fromString(step)[0];
        QTest::keyClick(&editor, key.key(), key.keyboardModifiers());
    }
    QCOMPARE(editor.lines(), result);
    QCOMPARE(editor.caretXY(), caretAfter);
}

// Runs of typed characters merge into one undo step, and Return stands as a step of its own.
// "abc", Return and "de" therefore take three undos to remove.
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
    // The second undo joins the lines to "abcx", the third removes "abc".
    editor.undo();
    editor.undo();
    QCOMPARE(editor.lines(), QStringList{"x"});
    QCOMPARE(editor.caretXY(), (TextCoord{Column{1}, Line{1}}));
    // Redo brings back one step, the run "abc" without the Return, and puts the caret behind it.
    editor.redo();
    QCOMPARE(editor.lines(), QStringList{"abcx"});
    QCOMPARE(editor.caretXY(), (TextCoord{Column{4}, Line{1}}));
    QVERIFY(editor.isRedoAvailable());
    QTest::keyClicks(&editor, QStringLiteral("!"));
    QVERIFY(!editor.isRedoAvailable()); // a new edit drops what could be redone
}

// Text under composition is drawn by the editor but kept out of its lines and out of what the
// input method reads back. The commit then inserts it as an ordinary edit that can be undone.
void TestTextEditor::inputMethodComposesThenCommits()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("部品")});
    editor.setCaretXY(TextCoord{Column{2}, Line{1}});
    QInputMethodEvent compose(QStringLiteral("にほん"), {});
    QApplication::sendEvent(&editor, &compose);
    // The composition is shown, not yet text.
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("部品")});
    QCOMPARE(editor.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("部品"));
    // The input method counts from 0, so column 2 is reported as 1, and the composition does not
    // shift it.
    QCOMPARE(editor.inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(&editor, &commit);
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("部日本品")});
    // Two characters committed at column 2 leave the caret at column 4.
    QCOMPARE(editor.caretXY(), (TextCoord{Column{4}, Line{1}}));
    QVERIFY(editor.inputMethodQuery(Qt::ImEnabled).toBool());
    QVERIFY(editor.inputMethodQuery(Qt::ImCursorRectangle).toRect().isValid());
    editor.undo();
    QCOMPARE(editor.lines(), QStringList{QStringLiteral("部品")});
}

// Drags a selection over a line break, then extends it with Shift. The place where the button went
// down stays the fixed end for both.
void TestTextEditor::mouseSelectsAndShiftClickExtends()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("abcdef"), QStringLiteral("ghijkl")});
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QPoint from = editor.cursorRect(TextCoord{Column{2}, Line{1}}).center();
    const QPoint to = editor.cursorRect(TextCoord{Column{3}, Line{2}}).center();
    QTest::mousePress(editor.viewport(), Qt::LeftButton, {}, from);
    // No button changes during a move, hence NoButton, but the left one is listed as held; that is
    // what makes the move a drag.
    QMouseEvent move(QEvent::MouseMove, to, editor.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(editor.viewport(), &move);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(editor.selectedText(), QStringLiteral("bcdef\u2029gh"));
    QCOMPARE(editor.caretXY(), (TextCoord{Column{3}, Line{2}}));

    QTest::mouseClick(editor.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      editor.cursorRect(TextCoord{Column{5}, Line{2}}).center());
    // The beginning is still the point first pressed, and just the end follows the click from
    // column 3 to 5.
    QCOMPARE(editor.blockBegin(), (TextCoord{Column{2}, Line{1}}));
    QCOMPARE(editor.blockEnd(), (TextCoord{Column{5}, Line{2}}));
}

// Sends the drag and drop events by hand: text is inserted at the pointer and not at the caret,
// and files are refused on entering as well as on dropping.
void TestTextEditor::dropsTextAtThePointer()
{
    TextEditor editor;
    editor.setLines({QStringLiteral("abcd")});
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const QPoint at = editor.cursorRect(TextCoord{Column{3}, Line{1}}).center();

    QMimeData text;
    // The newline in the text splits the line at column 3: "ab" gets the X, and the Y goes in
    // front of "cd".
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
    // One undo returns to the first text, so the text drop was a single step and the refused file
    // left none behind.
    editor.undo();
    QCOMPARE(editor.lines(), QStringList{"abcd"});
}

// Reads and edits through the interfaces a screen reader uses. Offsets count from 0 over the whole
// text with one unit for each line break, so "ab" is at 0 and 1, the break at 2 and the second
// line at 3 and 4.
void TestTextEditor::readAndEditedThroughAccessibility()
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("作業エリア"), &window);
    auto* editor = new TextEditor(&window);
    // The buddy is what gives the editor its accessible name, and it must be set before the name
    // is asked for.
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
    editor->setCaretXY(TextCoord{Column{2}, Line{2}});
    QCOMPARE(text->cursorPosition(), 4);
    text->setSelection(0, 1, 4);
    QCOMPARE(editor->blockBegin(), (TextCoord{Column{2}, Line{1}}));
    QCOMPARE(editor->blockEnd(), (TextCoord{Column{2}, Line{2}}));
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 1);
    QCOMPARE(end, 4);
    const QRect rect = text->characterRect(4);
    QVERIFY(!rect.isEmpty());
    // The rectangle and the point are both in screen coordinates, so one can be fed to the other
    // without mapping.
    QCOMPARE(text->offsetAtPoint(rect.center()), 4);

    QAccessibleEditableTextInterface* edit = a->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(2, QStringLiteral("c"));
    QCOMPARE(editor->lines(), (QStringList{"abc", QStringLiteral("部品")}));
    edit->replaceText(0, 1, QStringLiteral("A"));
    // Offset 3 is the line break once "c" has been inserted; deleting it joins the lines.
    edit->deleteText(3, 4);
    QCOMPARE(editor->lines(), QStringList{QStringLiteral("Abc部品")});
    // The single undo restores the break but keeps "A" and "c", so the edits made through this
    // interface are separate steps.
    editor->undo();
    QCOMPARE(editor->lines(), (QStringList{"Abc", QStringLiteral("部品")}));

    // Without a label, the accessible name names it.
    TextEditor named;
    named.setAccessibleName(QStringLiteral("ペーストエリア"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&named)->text(QAccessible::Name), QStringLiteral("ペーストエリア"));
}

// Checks when a layout is reused and when it is built again. laidOut counts the layouts built, so
// a call that leaves it unchanged was answered from the cache.
void TestTextEditor::layoutsAreKeptUntilTheirLineChanges()
{
    LineModel model;
    model.resetLines({QStringLiteral("one"), QStringLiteral("two")});
    LineLayoutCache cache;
    QWidget device;
    cache.setFormat(QFont(), 32, &device);
    cache.layout(0, model.at(0));
    cache.layout(1, model.at(1));
    cache.layout(0, model.at(0));
    QCOMPARE(cache.laidOut(), quint64(2));

    // An edit of one line lays out that line again, not the other; an edit that gives the line
    // back its old length is told apart too.
    model.replace(LinePos{Line{1}, Column{0}}, LinePos{Line{1}, Column{1}}, u"T", {});
    cache.layout(0, model.at(0));
    QCOMPARE(cache.layout(1, model.at(1)).text(), QStringLiteral("Two"));
    QCOMPARE(cache.laidOut(), quint64(3));
    // A line that moved to another number is laid out where it is now.
    model.replace(LinePos{Line{0}, Column{0}}, LinePos{Line{0}, Column{0}}, u"zero\n", {});
    QCOMPARE(cache.layout(1, model.at(1)).text(), QStringLiteral("one"));

    QFont bigger;
    bigger.setPixelSize(40);
    cache.setFormat(bigger, 32, &device);
    // Layouts depend on the font, so a changed format has to empty the cache.
    QCOMPARE(cache.size(), std::size_t(0));
}

// Records the areas painted in the viewport and requires them to be as narrow as a caret.
// Repainting more at each blink would redraw the text for nothing.
void TestTextEditor::aBlinkRepaintsOnlyTheCaret()
{
    struct PaintRecorder : QObject {
        QList<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                rects.append(static_cast<QPaintEvent*>(event)->rect());
            // Returning false passes the event on, so the viewport still paints.
            return false;
        }
    } recorder;
    TextEditor editor;
    editor.resize(400, 200);
    // A line far wider than the viewport, where a blink that repainted its line would show up as a
    // wide rectangle.
    editor.setLines({QString(2000, u'x')});
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QTRY_VERIFY(editor.hasFocus());
    // Lets the paints caused by showing and focusing pass before the recorder is installed; they
    // cover more than the caret and would fail the check.
    QTest::qWait(50);
    editor.viewport()->installEventFilter(&recorder);
    // The first blink comes after a delay set by the platform, so the wait is generous. The list
    // must not stay empty, or the loop below would check nothing.
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.rects.isEmpty(), 3000);
    for (const QRect& rect : std::as_const(recorder.rects))
        QVERIFY2(rect.width() <= 4, qPrintable(QStringLiteral("%1 wide").arg(rect.width())));
}

// The horizontal range has to follow the measured width of the widest line, both when such a line
// arrives and when it goes.
void TestTextEditor::horizontalRangeFollowsTheWidestLine()
{
    TextEditor editor;
    editor.resize(300, 200);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QScrollBar* horizontal = editor.horizontalScrollBar();
    // Tabs are far wider than an average character: the range is measured, not guessed.
    editor.setLines({QStringLiteral("short"), QString(100, u'\t') + u'x'});
    // The scroll maximum plus the visible width is the width that can be reached, and it must
    // cover at least the 100 tab stops.
    QVERIFY2(horizontal->maximum() + editor.viewport()->width() >= 100 * editor.tabStopDistance(),
             qPrintable(QString::number(horizontal->maximum())));
    // And it shrinks when the long line goes.
    editor.setCaretXY(TextCoord{Column{1}, Line{2}});
    // Shift+End selects the whole second line from column 1, and Delete empties it without
    // removing the line. "short" fits the viewport, so there is nothing left to scroll.
    QTest::keyClick(&editor, Qt::Key_End, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Delete);
    QCOMPARE(editor.lines(), (QStringList{"short", ""}));
    QCOMPARE(horizontal->maximum(), 0);
}

// A drag held outside the viewport must go on scrolling and selecting by itself, and stop when the
// button is released.
void TestTextEditor::draggingPastAnEdgeKeepsScrolling()
{
    TextEditor editor;
    editor.resize(300, 200);
    editor.setLines(QStringList(500, QStringLiteral("line")));
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QWidget* viewport = editor.viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, editor.cursorRect(TextCoord{Column{2}, Line{1}}).center());
    // 30 pixels below the lower edge, so the pointer is outside the text area while the button is
    // held.
    const QPoint below(20, viewport->height() + 30);
    QMouseEvent move(QEvent::MouseMove, below, viewport->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    // Read after the move, which may itself have scrolled; the increase awaited next has to come
    // from the editor's own repetition.
    const int afterMove = editor.verticalScrollBar()->value();
    // No more moves: the pointer rests below the text, which goes on scrolling.
    QTRY_VERIFY(editor.verticalScrollBar()->value() > afterMove + 2);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    const int released = editor.verticalScrollBar()->value();
    // Long enough for a repetition that was still running to show as a changed value.
    QTest::qWait(200);
    QCOMPARE(editor.verticalScrollBar()->value(), released);
    QCOMPARE(editor.blockBegin(), (TextCoord{Column{2}, Line{1}}));
    QVERIFY(editor.blockEnd().y > afterMove);
}

// A composition must not survive a click, a load or an undo, since the place it was shown at is
// gone or has moved. It also checks that the input method hears about caret moves, which it needs
// to place its window.
void TestTextEditor::compositionEndsWithClicksLoadsAndUndo()
{
    TextEditor editor;
    editor.resize(300, 200);
    editor.setLines({QStringLiteral("部品"), QStringLiteral("ボルト")});
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // The input method object belongs to the application, not to this editor, so the count is
    // cleared before each stretch that is measured.
    QSignalSpy moved(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
    const auto compose = [&editor](const QString& text) {
        // The attribute puts the caret at the end of the composed text, after the second character
        // for the second call, so the rectangle moves as the composition grows.
        QInputMethodEvent event(text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(text.size()), 1)});
        QApplication::sendEvent(&editor, &event);
    };

    editor.setCaretXY(TextCoord{Column{3}, Line{1}});
    moved.clear();
    compose(QStringLiteral("に"));
    compose(QStringLiteral("にほ"));
    // The candidate window is told the caret moved with each keystroke of the composition.
    QVERIFY(moved.count() >= 2);
    QCOMPARE(editor.preeditText(), QStringLiteral("にほ"));

    // A click elsewhere ends the composition; nothing typed lands at the click.
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, editor.cursorRect(TextCoord{Column{1}, Line{2}}).center());
    QCOMPARE(editor.preeditText(), QString());
    QCOMPARE(editor.caretXY(), (TextCoord{Column{1}, Line{2}}));
    QCOMPARE(editor.lines(), (QStringList{QStringLiteral("部品"), QStringLiteral("ボルト")}));

    compose(QStringLiteral("x"));
    editor.setLines({QStringLiteral("new")});
    QCOMPARE(editor.preeditText(), QString());
    compose(QStringLiteral("y"));
    // The composition was never an edit, so undo reaches past it to the load of "new" and restores
    // the two lines from before.
    editor.undo();
    QCOMPARE(editor.preeditText(), QString());
    QCOMPARE(editor.lines(), (QStringList{QStringLiteral("部品"), QStringLiteral("ボルト")}));

    // Scrolling moves the caret on the screen too.
    editor.setLines(QStringList(300, QStringLiteral("line")));
    // The load may have signalled as well; clearing leaves just what the scrolling causes.
    moved.clear();
    editor.verticalScrollBar()->setValue(100);
    QVERIFY(moved.count() >= 1);
}

// Checks the text a screen reader gets at, before and after an offset, by line, by character
// cluster and by word, and that scrolling for it does not disturb the user.
void TestTextEditor::screenReadersReadAroundAnOffset()
{
    TextEditor editor;
    editor.resize(300, 100);
    QStringList lines(400, QStringLiteral("filler"));
    lines[0] = QStringLiteral("hex bolt M8");
    lines[1] = QStringLiteral("a\U0001F44D\U0001F3FDb");
    lines[2] = QStringLiteral("nut");
    editor.setLines(lines);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&editor)->textInterface();
    int start = -1, end = -1;
    // Offsets: "hex bolt M8\n" 0-11, "a👍🏽b\n" 12-18, "nut\n" 19-22.
    QCOMPARE(text->textAtOffset(13, QAccessible::LineBoundary, &start, &end),
             QStringLiteral("a\U0001F44D\U0001F3FDb\n"));
    QCOMPARE(start, 12);
    QCOMPARE(end, 19);
    QCOMPARE(text->textBeforeOffset(13, QAccessible::LineBoundary, &start, &end), QStringLiteral("hex bolt M8\n"));
    QCOMPARE(text->textAfterOffset(13, QAccessible::LineBoundary, &start, &end), QStringLiteral("nut\n"));
    QCOMPARE(start, 19);
    QCOMPARE(text->textAtOffset(13, QAccessible::CharBoundary, &start, &end), QStringLiteral("\U0001F44D\U0001F3FD"));
    // The emoji and its skin tone are two surrogate pairs, four units from 13 to 17, and are read
    // as one character. The end is exclusive.
    QCOMPARE(end, 17);
    QCOMPARE(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral("bolt"));
    // Offset 5 lies inside "bolt", whose first letter is at 4.
    QCOMPARE(start, 4);
    // The stretch after a word is the blank behind it, not the next word.
    QCOMPARE(text->textAfterOffset(5, QAccessible::WordBoundary, &start, &end), QStringLiteral(" "));
    QCOMPARE(text->textBeforeOffset(0, QAccessible::LineBoundary, &start, &end), QString());
    // Nothing precedes the first line: the text is empty and the start is set to -1 so that it
    // cannot be taken for a real offset.
    QCOMPARE(start, -1);

    // Scrolling to a stretch shows it and leaves the caret and the selection alone.
    editor.setCaretXY(TextCoord{Column{2}, Line{1}});
    const int far = int(editor.positionOf(TextCoord{Column{1}, Line{350}}));
    text->scrollToSubstring(far, far + 3);
    QCOMPARE(editor.caretXY(), (TextCoord{Column{2}, Line{1}}));
    QVERIFY(!editor.selectionAvailable());
    QVERIFY(editor.viewport()->rect().contains(editor.cursorRect(TextCoord{Column{1}, Line{350}}).center()));
}

// Compares pixels of the rendered viewport to see that the highlight is off at first, covers the
// caret's line when asked for, and moves with the caret.
void TestTextEditor::currentLineIsHighlightedWhenAsked()
{
    TextEditor editor;
    editor.resize(300, 200);
    editor.setLines({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Samples a point near the right edge at the middle of the line's height, where these short
    // lines have no text, so the colour is the ground alone. A new grab is made at each call to
    // show the current state.
    const auto groundAt = [&editor](int line) {
        const int y = editor.cursorRect(TextCoord{Column{1}, Line{line}}).center().y();
        return editor.viewport()->grab().toImage().pixelColor(editor.viewport()->width() - 5, y);
    };
    const QColor ground = editor.palette().color(QPalette::Base);
    editor.setCaretXY(TextCoord{Column{1}, Line{2}});
    QCOMPARE(groundAt(2), ground);

    editor.setHighlightCurrentLine(true);
    const QColor current = groundAt(2);
    QVERIFY(current != ground);
    QCOMPARE(groundAt(1), ground);
    // White text stays legible on it: the ground stays dark.
    QVERIFY(current.lightness() < 80);
    QTest::keyClick(&editor, Qt::Key_Down);
    QCOMPARE(groundAt(3), current);
    // The line left behind has to be repainted too, or two lines would look current.
    QCOMPARE(groundAt(2), ground);
}

// Supplies main() with the application object the widgets need. The test class is declared in a
// source file, so its moc output has to be included below, after the class.
QTEST_MAIN(TestTextEditor)
#include "tst_texteditor.moc"
