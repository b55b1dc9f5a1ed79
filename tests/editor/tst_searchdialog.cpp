/*
 * Drives the search and replace dialog as a user would, and checks the search that works on the
 * paste area behind it. RunSearchDialog does not return while the dialog is open, so a test first
 * leaves an action with whenDialogOpens, and a timer runs it inside the dialog's event loop.
 * Afterwards the test looks at the selection, the caret, the stored search state and the beeps and
 * messages caught by MessageRecorder. The search state and the dialog live on in Window, so later
 * runs within a test build on earlier ones.
 */
#include "MessageRecorder.h"
#include "TextCoordPrinting.h"
#include "common/Error.h"
#include "editor/PasteAreaSearch.h"
#include "editor/QUILLETKensaku.h"
#include "editor/TextEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace ordanex;

namespace {

// Acts on the dialog as soon as the code under test has it open; a dialog the action leaves
// open is cancelled, so a failed check never leaves the test waiting.
void whenDialogOpens(std::function<void(TkensakuForm&)> act)
{
    // Lives on the heap because this function returns before the dialog opens. It has no parent,
    // so the callback has to delete it on each way out.
    auto* timer = new QTimer;
    // Shared, since the lambda holds its captures as constants and could not count in a plain int.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ticks] {
        // Gives up after 1000 ticks of 5 ms, about five seconds, if no dialog appears.
        if (++*ticks > 1000) {
            timer->deleteLater();
            return;
        }
        // The action may close the dialog or cause its deletion. The guarded pointer becomes null
        // in the second case, so the check after the action does not touch a dead object.
        QPointer<TkensakuForm> form;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TkensakuForm*>(w); dialog && dialog->isVisible())
                form = dialog;
        if (!form || !form->isVisible())
            return;
        // Stopped before the action runs, because the action may itself process events, and
        // another tick would then start it a second time.
        timer->stop();
        timer->deleteLater();
        act(*form);
        if (form && form->isVisible())
            form->reject();
    });
    timer->start(5);
}

void typeSearchText(TkensakuForm& form, const QString& text)
{
    // The dialog can open with the last search text in the box. Without clearing it the typed keys
    // would be added to that text.
    form.ComboBox1->setEditText(QString());
    QTest::keyClicks(form.ComboBox1, text);
}

QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The main window, its paste area and the search the window owns.
struct Window {
    // Owns the paste area and the dialog as child widgets. The search is declared last, so it is
    // destroyed first, while both of them still exist.
    QWidget main;
    TextEditor* pasteArea = new TextEditor(&main);
    PasteAreaSearch search{&main, pasteArea, new TkensakuForm(&main)};

    explicit Window(const QStringList& text)
    {
        // Set before the window is shown, since changing a window flag hides a visible window. The
        // flag is there so that a test can watch it pass to the dialog and back.
        main.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        main.resize(600, 300);
        pasteArea->resize(600, 300);
        pasteArea->setLines(text);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }

    // OK with a search text and, in replace mode, a replace text; other controls as they stand.
    void runDialog(bool replace, const QString& text, const QString& replacement = {},
                   std::function<void(TkensakuForm&)> more = {})
    {
        // The extra action runs after the texts are filled in and before OK, so it has the last
        // word on the controls.
        whenDialogOpens([=](TkensakuForm& form) {
            typeSearchText(form, text);
            if (replace)
                form.ComboBox2->setEditText(replacement);
            if (more)
                more(form);
            form.Button1->click();
        });
        search.RunSearchDialog(replace);
    }

    QString selected() const { return pasteArea->selectedText(); }
};

} // namespace

class TestSearchDialog : public QObject {
    Q_OBJECT

private slots:
    void nothingFoundBeepsAndCollapses_data();
    void nothingFoundBeepsAndCollapses();
    void dialogSearchThenF3AndShiftF3();
    void directionKeysInsideTheDialog();
    void replaceAll_data();
    void replaceAll();
    void replaceBoxOnlyInReplaceMode();
    void history();
    void regexBoxSurvivesACancel();
    void invalidPatternReachesTheGuard_data();
    void invalidPatternReachesTheGuard();
    void dialogTakesTheTopmostLayerWhileOpen();
    void enterMovesOn();
    void controlsAndCaptions();
};

// The caret expected is the end of the selection for a forward search and its beginning for a
// backward one. TextCoord counts from 1, column first.
void TestSearchDialog::nothingFoundBeepsAndCollapses_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QString>("search");
    QTest::addColumn<TextCoord>("caret");
    QTest::newRow("forwards, empty search text") << false << QString() << TextCoord{Column{3}, Line{2}};
    QTest::newRow("backwards, empty search text") << true << QString() << TextCoord{Column{2}, Line{1}};
    QTest::newRow("forwards, not found") << false << QStringLiteral("zz") << TextCoord{Column{3}, Line{2}};
}

void TestSearchDialog::nothingFoundBeepsAndCollapses()
{
    QFETCH(bool, backwards);
    QFETCH(QString, search);
    QFETCH(TextCoord, caret);
    MessageRecorder messages;
    Window w({"abc", "def"});
    // Stores "zz" as the search text. This search finds nothing either, so its beep has to be
    // cleared before the one under test is counted.
    if (!search.isEmpty())
        w.runDialog(false, search);
    messages.clear();
    // The caret sets the beginning and the block end is set after it, which selects from "b" in
    // the first line to "e" in the second.
    w.pasteArea->setCaretXY(TextCoord{Column{2}, Line{1}});
    w.pasteArea->setBlockEnd(TextCoord{Column{3}, Line{2}});

    w.search.SearchInPasteArea(false, backwards);
    QCOMPARE(messages.beeps(), 1);
    QVERIFY(messages.errors().isEmpty());
    QVERIFY(!w.pasteArea->selectionAvailable());
    QCOMPARE(w.pasteArea->caretXY(), caret);
    QCOMPARE(w.pasteArea->lines(), (QStringList{"abc", "def"}));
}

void TestSearchDialog::dialogSearchThenF3AndShiftF3()
{
    MessageRecorder messages;
    Window w({"ab x ab", "ab"});
    w.pasteArea->setCaretXY(TextCoord{Column{3}, Line{2}}); // the dialog's first search covers the whole text anyway

    w.runDialog(false, QStringLiteral("ab"));
    // A successful dialog search switches later searches to start from the caret. The calls below
    // depend on that to move on from match to match.
    QVERIFY(w.search.FSearchFromCaret);
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{1}, Line{1}}));
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{3}, Line{1}}));

    w.search.SearchInPasteArea(false, false);
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{6}, Line{1}}));
    w.search.SearchInPasteArea(false, false);
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{1}, Line{2}}));
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{3}, Line{2}}));
    QCOMPARE(messages.beeps(), 0);

    // No wrap-around: beep, and the caret stays at the end of the last match.
    w.search.SearchInPasteArea(false, false);
    QCOMPARE(messages.beeps(), 1);
    QVERIFY(!w.pasteArea->selectionAvailable());
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{3}, Line{2}}));

    // Backwards from the caret, the dialog's direction notwithstanding.
    w.search.SearchInPasteArea(false, true);
    // The caret stood at the end of the last match, so the backward search finds that same match
    // again and leaves the caret at its beginning.
    QCOMPARE(w.selected(), QStringLiteral("ab"));
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{1}, Line{2}}));
    w.search.SearchInPasteArea(false, true);
    // From the beginning of one match the search goes on to the one before it, at column 6 of the
    // first line.
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{6}, Line{1}}));
    QCOMPARE(messages.beeps(), 1);
}

// The text has matches at columns 1, 4 and 7. F3 and Shift+F3 pressed in the dialog set the
// direction, close it and search at once, whatever the radio buttons showed before.
void TestSearchDialog::directionKeysInsideTheDialog()
{
    MessageRecorder messages;
    Window w({"ab ab ab"});

    w.runDialog(false, QStringLiteral("ab"), {}, [](TkensakuForm& form) { form.RadioGroup1Backwards->click(); });
    QVERIFY(w.search.state().backwards);
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{7}, Line{1}})); // whole text, backwards: the last one

    whenDialogOpens([](TkensakuForm& form) {
        // The dialog opens with the direction of the last search, 1 for backwards.
        QCOMPARE(form.directionIndex(), 1);
        // The key is sent only once the dialog is the active window.
        QTRY_VERIFY(form.isActiveWindow());
        QTest::keyClick(&form, Qt::Key_F3);
    });
    w.search.RunSearchDialog(false);
    QVERIFY(!w.search.state().backwards);
    // "カーソル位置から検索" is off, so the whole text again: the first one.
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{1}, Line{1}}));
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{3}, Line{1}}));

    whenDialogOpens([](TkensakuForm& form) {
        QTRY_VERIFY(form.isActiveWindow());
        QTest::keyClick(&form, Qt::Key_F3, Qt::ShiftModifier);
    });
    w.search.RunSearchDialog(false);
    QVERIFY(w.search.state().backwards);
    // A backward search leaves the caret at the beginning of its match, here the last one.
    QCOMPARE(w.pasteArea->caretXY(), (TextCoord{Column{7}, Line{1}}));
    QCOMPARE(messages.beeps(), 0);
}

void TestSearchDialog::replaceAll_data()
{
    QTest::addColumn<bool>("fromCaret");
    QTest::addColumn<QString>("result");
    QTest::newRow("whole text") << false << "bbb";
    // With the caret at column 2 the first "a" lies before the start and stays, so "aaa" becomes
    // "abb".
    QTest::newRow("from the caret") << true << "abb";
}

void TestSearchDialog::replaceAll()
{
    QFETCH(bool, fromCaret);
    QFETCH(QString, result);
    MessageRecorder messages;
    Window w({"aaa"});
    w.pasteArea->setCaretXY(TextCoord{Column{2}, Line{1}});

    w.runDialog(true, QStringLiteral("a"), QStringLiteral("b"),
                [=](TkensakuForm& form) { form.CheckBox3->setChecked(fromCaret); });
    QCOMPARE(w.pasteArea->lines(), QStringList{result});
    QCOMPARE(w.search.state().replaceText, QStringLiteral("b"));
    QVERIFY(w.search.FSearchFromCaret);
    QCOMPARE(messages.beeps(), 0);
    // All matches are replaced without a message in between.
    QVERIFY(messages.messages().isEmpty());
}

void TestSearchDialog::replaceBoxOnlyInReplaceMode()
{
    Window w({"aaa"});
    w.runDialog(true, QStringLiteral("a"), QStringLiteral("b"));

    whenDialogOpens([](TkensakuForm& form) {
        QCOMPARE(form.windowTitle(), QStringLiteral("検索"));
        // A plain search shows the replace box empty and disabled.
        QCOMPARE(form.ComboBox2->currentText(), QString());
        QVERIFY(!form.ComboBox2->isEnabled());
        QVERIFY(!form.Label2->isEnabled());
        form.Button1->click();
    });
    w.search.RunSearchDialog(false);
    // OK in search mode must not store that empty box over the replace text from before.
    QCOMPARE(w.search.state().replaceText, QStringLiteral("b"));

    whenDialogOpens([](TkensakuForm& form) {
        QCOMPARE(form.windowTitle(), QStringLiteral("置換"));
        QCOMPARE(form.ComboBox2->currentText(), QStringLiteral("b"));
        QVERIFY(form.ComboBox2->isEnabled());
        QVERIFY(form.Label2->isEnabled());
        // Replace texts are not collected in the drop-down list. Only the last one comes back, as
        // the text of the box.
        QCOMPARE(form.ComboBox2->count(), 0);
    });
    w.search.RunSearchDialog(true);
}

void TestSearchDialog::history()
{
    MessageRecorder messages;
    Window w({"abc x"});
    w.runDialog(false, QStringLiteral("abc"));
    w.runDialog(false, QStringLiteral("x"));
    // Differs from the first entry only in case, so it takes the place of "abc" and moves to the
    // top. The list holds two entries after three searches.
    w.runDialog(false, QStringLiteral("ABC"));
    // The same dialog object is shown in each run, so the reference can be read between runs and
    // keeps up with the list.
    TkensakuForm& form = *w.search.dialog();
    QCOMPARE(items(form.ComboBox1), (QStringList{"ABC", "x"}));
    QCOMPARE(form.ComboBox1->currentText(), QStringLiteral("ABC"));

    // An empty search text is stored but neither remembered nor searched.
    messages.clear();
    const TextCoord caret = w.pasteArea->caretXY();
    w.runDialog(false, QString());
    QCOMPARE(items(form.ComboBox1), (QStringList{"ABC", "x"}));
    QCOMPARE(w.search.state().searchText, QString());
    QCOMPARE(messages.beeps(), 0);
    QCOMPARE(w.pasteArea->caretXY(), caret);

    // Cancel remembers nothing.
    whenDialogOpens([](TkensakuForm& f) {
        typeSearchText(f, QStringLiteral("zzz"));
        // Escape pressed in the box reaches the dialog and cancels it.
        QTest::keyClick(f.ComboBox1, Qt::Key_Escape);
    });
    w.search.RunSearchDialog(false);
    QCOMPARE(items(form.ComboBox1), (QStringList{"ABC", "x"}));
}

// The regular expression box keeps its tick after a cancel, whereas the match case box is set back
// to the stored state. The state itself changes only with OK.
void TestSearchDialog::regexBoxSurvivesACancel()
{
    Window w({"abc a.c"});
    w.runDialog(false, QStringLiteral("a.c"));
    // As plain text "a.c" does not match "abc", so the match is at column 5.
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{5}, Line{1}}));

    whenDialogOpens([](TkensakuForm& form) {
        form.CheckBox5->setChecked(true);
        form.CheckBox1->setChecked(true);
        form.Button2->click();
    });
    w.search.RunSearchDialog(false);
    QVERIFY(!w.search.state().regex);
    QVERIFY(!w.search.state().matchCase);

    bool shownTicked = false;
    bool matchCaseReset = false;
    // Reads the boxes as the dialog shows them, before OK, and leaves them alone. The search that
    // follows therefore runs with the tick kept from the cancelled dialog.
    w.runDialog(false, QStringLiteral("a.c"), {}, [&](TkensakuForm& form) {
        shownTicked = form.CheckBox5->isChecked();
        matchCaseReset = !form.CheckBox1->isChecked();
    });
    QVERIFY(shownTicked);
    QVERIFY(matchCaseReset);
    QVERIFY(w.search.state().regex);
    QCOMPARE(w.pasteArea->blockBegin(), (TextCoord{Column{1}, Line{1}})); // "a.c" as a pattern matches "abc"
}

void TestSearchDialog::invalidPatternReachesTheGuard_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a text") << QStringList{QStringLiteral("a(b")};
    // The pattern must be rejected even when there is no text to search.
    QTest::newRow("an empty paste area") << QStringList();
}

void TestSearchDialog::invalidPatternReachesTheGuard()
{
    QFETCH(QStringList, lines);
    MessageRecorder messages;
    Window w(lines);
    const QStringList before = w.pasteArea->lines();
    whenDialogOpens([](TkensakuForm& form) {
        typeSearchText(form, QStringLiteral("("));
        form.CheckBox5->setChecked(true);
        form.Button1->click();
    });
    // The exception leaves RunSearchDialog and is caught by guarded, which returns false and
    // reports one error. It is an error and not a failed search, so there is no beep.
    QVERIFY(!guarded([&] { w.search.RunSearchDialog(false); }));
    QCOMPARE(messages.errors().size(), 1);
    QCOMPARE(messages.beeps(), 0);
    // Text and options are stored although the search failed, which is why F3 can run into the
    // same pattern again below.
    QCOMPARE(w.search.state().searchText, QStringLiteral("("));
    QVERIFY(w.search.state().regex);
    // Stays off, since only a search that ran through switches it on.
    QVERIFY(!w.search.FSearchFromCaret);
    // The topmost flag has to go back to the main window on the way out through an exception too.
    QVERIFY(w.main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.search.dialog()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w.pasteArea->lines(), before);

    // F3 with the same text fails the same way each time.
    QVERIFY_THROWS_EXCEPTION(Error, w.search.SearchInPasteArea(false, false));
    // Called without guarded, so the exception arrives here directly, in both directions.
    QVERIFY_THROWS_EXCEPTION(Error, w.search.SearchInPasteArea(false, true));
}

void TestSearchDialog::dialogTakesTheTopmostLayerWhileOpen()
{
    Window w({"a"});
    // The start values are the opposite of what is expected, so the test also fails if the action
    // never runs.
    bool mainTopmostWhileOpen = true;
    bool dialogTopmostWhileOpen = false;
    bool mainStillShown = false;
    whenDialogOpens([&](TkensakuForm& form) {
        mainTopmostWhileOpen = w.main.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        dialogTopmostWhileOpen = form.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        mainStillShown = w.main.isVisible();
        // The dialog opens centred over the main window. The distance adds the horizontal and
        // vertical offsets, and up to 8 pixels are allowed.
        const QPoint centre = form.frameGeometry().center();
        QVERIFY((centre - w.main.frameGeometry().center()).manhattanLength() <= 8);
    });
    // Changing window flags hides a window and shows it anew, which could move it, so the place is
    // compared afterwards.
    const QRect mainGeometry = w.main.geometry();
    w.search.RunSearchDialog(false);
    QVERIFY(!mainTopmostWhileOpen);
    QVERIFY(dialogTopmostWhileOpen);
    QVERIFY(mainStillShown);
    QVERIFY(w.main.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!w.search.dialog()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w.main.isVisible());
    QCOMPARE(w.main.geometry(), mainGeometry);
}

// Enter in a box moves the focus to the next control that can be used and does not confirm the
// dialog. Only Enter on the OK button does.
void TestSearchDialog::enterMovesOn()
{
    Window w({"ab"});
    whenDialogOpens([](TkensakuForm& form) {
        form.ComboBox1->setFocus();
        QTest::keyClick(form.ComboBox1, Qt::Key_Return);
        // The replace box is disabled in search mode, so Enter skips it and goes straight to OK.
        QCOMPARE(form.focusWidget(), form.Button1);
        QVERIFY(form.isVisible());
    });
    w.search.RunSearchDialog(false);
    QCOMPARE(w.search.state().searchText, QString()); // cancelled by the helper, nothing stored

    whenDialogOpens([](TkensakuForm& form) {
        typeSearchText(form, QStringLiteral("a"));
        // The keypad's Enter is a key code of its own and has to act like Return.
        QTest::keyClick(form.ComboBox1, Qt::Key_Enter);
        QCOMPARE(form.focusWidget(), form.ComboBox2);
        QTest::keyClicks(form.ComboBox2, QStringLiteral("x"));
        QTest::keyClick(form.ComboBox2, Qt::Key_Return);
        QCOMPARE(form.focusWidget(), form.Button1);
        QVERIFY(form.isVisible());
        QTest::keyClick(form.Button1, Qt::Key_Return);
    });
    w.search.RunSearchDialog(true);
    QCOMPARE(w.pasteArea->lines(), QStringList{QStringLiteral("xb")});
}

// Looks the controls up by object name and compares their captions. Labels, buttons and boxes all
// have a "text" property, so one loop serves them all.
void TestSearchDialog::controlsAndCaptions()
{
    TkensakuForm form;
    const QList<std::pair<const char*, QString>> captions{
        {"Label1", "検索文字列"},
        {"Label2", "置換文字列"},
        {"RadioGroup1Forwards", "前方検索 (F3)"},
        {"RadioGroup1Backwards", "後方検索 (Shift + F3)"},
        {"CheckBox1", "大文字/小文字を区別"},
        {"CheckBox2", "単語単位で検索"},
        {"CheckBox3", "カーソル位置から検索"},
        {"CheckBox4", "選択部分のみ検索"},
        {"CheckBox5", "正規表現"},
        {"Button1", "実行"},
        {"Button2", "中止"},
    };
    for (const auto& [name, caption] : captions) {
        QWidget* control = form.findChild<QWidget*>(QLatin1String(name));
        QVERIFY2(control, name);
        QCOMPARE(control->property("text").toString(), caption);
    }
    QVERIFY(form.findChild<QComboBox*>(QStringLiteral("ComboBox1")));
    QVERIFY(form.findChild<QWidget*>(QStringLiteral("RadioGroup1")));
    QVERIFY(form.findChild<QWidget*>(QStringLiteral("GroupBox1")));
    // The buddy links let a label's shortcut lead to its box.
    QCOMPARE(form.Label1->buddy(), form.ComboBox1);
    QCOMPARE(form.Label2->buddy(), form.ComboBox2);
    QCOMPARE(form.ComboBox1->accessibleName(), QStringLiteral("検索文字列"));
    QCOMPARE(form.directionIndex(), 0);
    QVERIFY(form.RadioGroup1->title().isEmpty());
    QVERIFY(form.GroupBox1->title().isEmpty());
}

// The dialog and the editor are widgets, so this main creates an application first.
QTEST_MAIN(TestSearchDialog)
#include "tst_searchdialog.moc"
