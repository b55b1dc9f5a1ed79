// The target CAD dialog: its list, the selection rules of its buttons, its file and its keys.
#include "FakeDispatch.h"
#include "FakeWindowSystem.h"
#include "MessageRecorder.h"

#include "cad/CadConnection.h"
#include "cad/targets/TargetCadList.h"
#include "cad/ui/TaregetCADUnit.h"
#include "common/TextFile.h"

#include <QAccessible>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

using namespace ordanex;
using namespace Qt::StringLiterals;

namespace {

// Builds the bytes a list file should hold. The last line gets its line end too, so one entry
// "A\ta" gives A, tab, a, CR, LF. Encodings other than the legacy one are requested with a mark at
// the start.
QByteArray crlf(const QStringList& lines, TextEncoding encoding = TextEncoding::Legacy)
{
    QString text;
    for (const QString& line : lines)
        text += line + u"\r\n"_s;
    return encodeText(text, encoding, encoding != TextEncoding::Legacy);
}

// The dialog over a list file in a temporary folder, beside a main window and a connection
// to no CAD application.
struct Fixture {
    // The order of these members matters, as they are built from top to bottom: the connection
    // takes the locator and windows, and the form takes the path, the connection and the main
    // window. Destruction runs backwards, so the form goes before its parent window, which would
    // otherwise try to delete a member.
    QTemporaryDir dir;
    fake::FakeApplicationLocator locator;
    fake::FakeWindowSystem windows;
    cad::CadConnection connection{locator, windows, [](const std::u16string&) {}};
    QWidget mainWindow;
    TTargetCADForm form{path(), connection, &mainWindow};
    MessageRecorder messages;

    QString path() const { return dir.filePath(u"TargetCAD_APIVersion.txt"_s); }
    void write(const QByteArray& bytes) const
    {
        // Truncating makes sure that a shorter list leaves no tail of an earlier one.
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray bytes() const
    {
        // A file that cannot be opened gives empty bytes, the same as an empty file.
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the dialog's list on `lines` (file order) with `progId` in use.
    void open(const QStringList& lines, const QString& progId = u"None.Such"_s)
    {
        // File and ProgID must both be in place before FormShow, which reads the one and looks for
        // the other in it. The dialog itself stays hidden. The default ProgID matches no entry, so
        // tests that use it start without a selection.
        write(crlf(lines));
        connection.CurrentProgID = progId.toStdU16String();
        form.FormShow();
    }
    QString selected() const
    {
        // Index -1 means nothing is selected; it is turned into a text so that data rows can name
        // that case.
        const int i = form.itemIndex();
        return i < 0 ? u"(none)"_s : form.items().at(i);
    }
    QStringList edits() const { return {form.Edit1->text(), form.Edit2->text()}; }
};

// Acts on the dialog once it is open; a dialog the action leaves open is closed, so a failed
// check never leaves the test waiting.
void whenOpen(TTargetCADForm& form, std::function<void()> act)
{
    // The timer fires only once an event loop runs, so this is called before exec(), which blocks
    // until the dialog closes. The action is copied into the timer's lambda, but what it captures
    // by reference must outlive exec(). Closing with -1 gives a result that is neither Accepted
    // nor Rejected, so a comparison with either fails.
    QTimer::singleShot(0, &form, [&form, act] {
        QTRY_VERIFY(form.isVisible());
        act();
        if (form.isVisible())
            form.done(-1);
    });
}

} // namespace

// Each test works on a Fixture of its own, so list file, connection and dialog start afresh. Tests
// of the list rules call FormShow directly on the hidden dialog, tests of mouse gestures show it,
// and tests of how it closes run it with exec() and act through whenOpen.
class TestTargetCadForm : public QObject {
    Q_OBJECT

private slots:
    void controls()
    {
        Fixture f;
        QCOMPARE(f.form.windowTitle(), u"ターゲット CAD"_s);
        QCOMPARE(f.form.size(), QSize(315, 307));
        QVERIFY(!f.form.isVisible());
        // Reached under their captions and labels.
        const QList<std::pair<QWidget*, QString>> named{
            {f.form.Edit1, u"名称 （説明）"_s}, {f.form.Edit2, u"ProgID （クラス文字列）"_s},
            {f.form.SpeedButton1, u"追加"_s},   {f.form.SpeedButton2, u"削除"_s},
            {f.form.SpeedButton3, u"変更"_s},   {f.form.Button1, u"OK"_s},
            {f.form.Button2, u"取り消し"_s}};
        for (const auto& [widget, name] : named)
            QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
        // The list has no fixed name to compare with, but it must have one for assistive tools.
        QVERIFY(!QAccessible::queryAccessibleInterface(f.form.ListBox1)->text(QAccessible::Name).isEmpty());
        QCOMPARE(f.form.Label1->buddy(), f.form.Edit1);
        QCOMPARE(f.form.Label2->buddy(), f.form.Edit2);
        for (QWidget* w : f.form.findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w))
                QVERIFY2(!w->objectName().isEmpty(), w->metaObject()->className());
        QCOMPARE(f.form.SpeedButton1->parentWidget(), f.form.GroupBox1);
        QCOMPARE(f.form.Edit2->parentWidget(), f.form.GroupBox1);
        // Names and ProgIDs reach the boxes as typed, not as full-width text of an input method.
        for (QLineEdit* e : {f.form.Edit1, f.form.Edit2}) {
            // Asks the box the way the input method system does; the attribute is checked as well,
            // since the answer and the attribute are separate.
            QInputMethodQueryEvent query(Qt::ImEnabled);
            QCoreApplication::sendEvent(e, &query);
            QVERIFY2(!query.value(Qt::ImEnabled).toBool(), qPrintable(e->objectName()));
            QVERIFY(!e->testAttribute(Qt::WA_InputMethodEnabled));
        }
    }

    void openingSelectsTheEntryInUse_data()
    {
        QTest::addColumn<QStringList>("file");
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("edits");
        // One ProgID is the beginning of the other, so a search for part of the text could take
        // the wrong entry.
        const QStringList versions{u"B\tX.Application.24"_s, u"A\tX.Application"_s};
        const QStringList kept{u"kept"_s, u"kept.id"_s};
        QTest::newRow("longer id") << versions << u"X.Application.24"_s << u"B\tX.Application.24"_s
                                   << QStringList{u"B"_s, u"X.Application.24"_s};
        QTest::newRow("shorter id") << versions << u"X.Application"_s << u"A\tX.Application"_s
                                    << QStringList{u"A"_s, u"X.Application"_s};
        QTest::newRow("case-sensitive, boxes kept") << versions << u"x.application"_s << u"(none)"_s << kept;
        // The list sorts to M, plain, Z, so M is taken; in the file Z is the first entry with a
        // tab. An entry without a tab does not count as a match for the empty id.
        QTest::newRow("empty id takes the first tab in list order")
            << QStringList{u"plain"_s, u"Z\tz"_s, u"M\tm"_s} << QString() << u"M\tm"_s << QStringList{u"M"_s, u"m"_s};
        // The entry is found by the text after its last tab, yet the boxes are filled by splitting
        // at the first one: name "A" and ProgID "B\tX.App".
        QTest::newRow("two tabs") << QStringList{u"A\tB\tX.App"_s} << u"X.App"_s << u"A\tB\tX.App"_s
                                  << QStringList{u"A"_s, u"B\tX.App"_s};
        // X sorts before Y and its id starts with "Vendor.App", so a search by prefix would stop
        // at X. Only the whole id leads to Y.
        QTest::newRow("exact id over a prefix sorted first")
            << QStringList{u"Y\tVendor.App"_s, u"X\tVendor.App.24"_s} << u"Vendor.App"_s << u"Y\tVendor.App"_s
            << QStringList{u"Y"_s, u"Vendor.App"_s};
        // Without regard to case, "a" sorts before "Z". Both file order and a case-sensitive sort
        // would put Z first and select the wrong one.
        QTest::newRow("two matches: list order, not file order")
            << QStringList{u"Z\tV.App"_s, u"a\tV.App"_s} << u"V.App"_s << u"a\tV.App"_s
            << QStringList{u"a"_s, u"V.App"_s};
    }
    void openingSelectsTheEntryInUse()
    {
        QFETCH(QStringList, file);
        QFETCH(QString, progId);
        Fixture f;
        // Texts put in before the opening show whether the boxes are left alone when no entry
        // matches.
        f.form.Edit1->setText(u"kept"_s);
        f.form.Edit2->setText(u"kept.id"_s);
        f.open(file, progId);
        QTEST(f.selected(), "selected");
        QTEST(f.edits(), "edits");
        QStringList sorted = file;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(f.form.items(), sorted);
        QCOMPARE(f.bytes(), crlf(file)); // opening writes nothing
    }

    void openingWithoutAListKeepsWhatWasShown_data()
    {
        QTest::addColumn<bool>("folder"); // the list's path is a folder rather than missing
        QTest::newRow("missing") << false;
        QTest::newRow("a folder") << true;
    }
    void openingWithoutAListKeepsWhatWasShown()
    {
        QFETCH(bool, folder);
        Fixture f;
        f.open({u"A\ta"_s, u"B\tb"_s}, u"b"_s);
        // The list is loaded once and only then taken away, so the second opening has earlier
        // content to keep.
        QVERIFY(QFile::remove(f.path()));
        if (folder)
            QVERIFY(QDir(f.dir.path()).mkdir(u"TargetCAD_APIVersion.txt"_s));
        f.form.Edit1->setText(u"typed"_s);
        f.form.FormShow();
        QCOMPARE(f.form.items(), (QStringList{u"A\ta"_s, u"B\tb"_s}));
        QCOMPARE(f.selected(), u"B\tb"_s);
        // The first box still holds the typed text although B is selected: without a list to read,
        // the opening must not fill the boxes from the selection again.
        QCOMPARE(f.edits(), (QStringList{u"typed"_s, u"b"_s}));
        QCOMPARE(f.messages.entries.size(), 0);
    }

    void deleteSelectsANeighbour_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<QString>("selected");
        const QStringList abc{u"A\ta"_s, u"B\tb"_s, u"C\tc"_s};
        const QStringList ab{u"A\ta"_s, u"B\tb"_s};
        // The follower takes the place only when another entry follows it.
        QTest::newRow("A,B,C: B") << abc << 1 << u"A\ta"_s;
        // B moves up to index 0 and still has C behind it, so B is selected. In the row before, C
        // moves up behind A but is the last, so the selection falls back to A.
        QTest::newRow("A,B,C: A") << abc << 0 << u"B\tb"_s;
        QTest::newRow("A,B,C: C") << abc << 2 << u"B\tb"_s;
        // B moves up but nothing follows it, and there is no entry before it to fall back to. The
        // list therefore ends without a selection although B remains.
        QTest::newRow("A,B: A") << ab << 0 << u"(none)"_s;
        QTest::newRow("A,B: B") << ab << 1 << u"A\ta"_s;
        QTest::newRow("A: A") << QStringList{u"A\ta"_s} << 0 << u"(none)"_s;
    }
    void deleteSelectsANeighbour()
    {
        QFETCH(QStringList, entries);
        QFETCH(int, deleted);
        QFETCH(QString, selected);
        Fixture f;
        f.open(entries);
        f.form.ListBox1->setCurrentRow(deleted);
        f.form.SpeedButton2->click();
        QCOMPARE(f.selected(), selected);
        // When no entry is left selected, both boxes are expected to be empty, which a default
        // TargetEntry stands for.
        const TargetEntry entry = selected == u"(none)"_s ? TargetEntry{} : splitTargetLine(selected);
        QCOMPARE(f.edits(), (QStringList{entry.name, entry.progId}));
        entries.removeAt(deleted);
        QCOMPARE(f.form.items(), entries);
        QCOMPARE(f.bytes(), crlf(entries));
    }

    // The file is written in the encoding it was read in, the legacy code page when it never
    // was; a reopening reads back what was written, and nothing more.
    void addKeepsTheEncodingItRead_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("readAs");
        QTest::addColumn<QString>("added");
        QTest::addColumn<int>("writtenAs");
        const QString plain = u"日本\tJ.App"_s;
        QTest::newRow("utf-8 mark") << true << int(TextEncoding::Utf8) << plain << int(TextEncoding::Utf8);
        QTest::newRow("utf-16 le mark") << true << int(TextEncoding::Utf16LE) << plain << int(TextEncoding::Utf16LE);
        QTest::newRow("utf-16 be mark") << true << int(TextEncoding::Utf16BE) << plain << int(TextEncoding::Utf16BE);
        QTest::newRow("no mark") << true << int(TextEncoding::Legacy) << plain << int(TextEncoding::Legacy);
        QTest::newRow("no file") << false << int(TextEncoding::Legacy) << plain << int(TextEncoding::Legacy);
        // The legacy code page cannot hold this character, so the whole file changes to UTF-8 with
        // a mark instead of losing it. The Hangul row does the same where no file existed.
        QTest::newRow("no mark, e acute")
            << true << int(TextEncoding::Legacy) << u"Café\tC.App"_s << int(TextEncoding::Utf8);
        QTest::newRow("no file, hangul") << false << int(TextEncoding::Legacy) << u"캐드\tK.App"_s
                                         << int(TextEncoding::Utf8);
    }
    void addKeepsTheEncodingItRead()
    {
        QFETCH(bool, exists);
        QFETCH(int, readAs);
        QFETCH(QString, added);
        QFETCH(int, writtenAs);
        Fixture f;
        QStringList expected;
        if (exists) {
            // The entries are out of order on purpose: the add must write the sorted list. With 日本
            // added, the order becomes a社, 日本, ｂ社, as the full-width letter sorts after the
            // ideographs.
            expected = {u"ｂ社\tB.App"_s, u"a社\tA.App"_s};
            f.write(crlf(expected, TextEncoding(readAs)));
        }
        f.form.FormShow();
        const TargetEntry entry = splitTargetLine(added);
        f.form.Edit1->setText(entry.name);
        f.form.Edit2->setText(entry.progId);
        f.form.SpeedButton1->click();

        expected << added;
        expected.sort(Qt::CaseInsensitive);
        QCOMPARE(f.form.items(), expected);
        QCOMPARE(f.selected(), added);
        QCOMPARE(f.bytes(), crlf(expected, TextEncoding(writtenAs)));
        // Reading the file back shows that the mark and encoding just written are understood, and
        // that entries are replaced rather than appended to those already shown.
        f.form.FormShow();
        QCOMPARE(f.form.items(), expected);
        QCOMPARE(f.messages.entries.size(), 0);
    }

    void addWithBothBoxesEmptyAddsATab()
    {
        Fixture f;
        f.open({u"A\ta"_s});
        f.form.Edit1->clear();
        f.form.Edit2->clear();
        f.form.SpeedButton1->click();
        // The line is a lone tab, which sorts before any letter and therefore comes first.
        QCOMPARE(f.form.items(), (QStringList{u"\t"_s, u"A\ta"_s}));
        QCOMPARE(f.selected(), u"\t"_s);
        // Moving away and back makes the dialog fill the boxes from the stored line, which must
        // split into two empty texts.
        f.form.ListBox1->setCurrentRow(1);
        f.form.ListBox1->setCurrentRow(0);
        QCOMPARE(f.edits(), (QStringList{QString(), QString()}));
    }

    void addOfALineInAnotherCaseSelectsTheExistingOne()
    {
        Fixture f;
        f.open({u"Acad\tX.App"_s, u"B\tb"_s});
        f.form.Edit1->setText(u"ACAD"_s);
        f.form.Edit2->setText(u"x.app"_s);
        f.form.SpeedButton1->click();
        // The new line is added even though it differs from the old one only in case. The two
        // compare as equal in the sort, and the selection then looks for the added text without
        // regard to case, so it stops at the older line at index 0 and the boxes go back to its
        // spelling.
        QCOMPARE(f.form.items(), (QStringList{u"Acad\tX.App"_s, u"ACAD\tx.app"_s, u"B\tb"_s}));
        QCOMPARE(f.form.itemIndex(), 0);
        QCOMPARE(f.edits(), (QStringList{u"Acad"_s, u"X.App"_s}));
        QCOMPARE(f.bytes(), crlf(f.form.items()));
    }

    void changeReplacesTheEntryInPlace()
    {
        Fixture f;
        f.open({u"A\ta"_s, u"B\tb"_s, u"C\tc"_s});
        // Selecting the row fills both boxes. Only the name is changed afterwards, so the ProgID
        // "a" carries over and the entry becomes "Z\ta", which stays at index 0 out of sort order.
        f.form.ListBox1->setCurrentRow(0);
        f.form.Edit1->setText(u"Z"_s);
        f.form.SpeedButton3->click();
        const QStringList changed{u"Z\ta"_s, u"B\tb"_s, u"C\tc"_s};
        QCOMPARE(f.form.items(), changed);
        QCOMPARE(f.selected(), u"Z\ta"_s);
        QCOMPARE(f.bytes(), crlf(changed));
        f.form.FormShow(); // sorted again at the next opening
        QCOMPARE(f.form.items(), (QStringList{u"B\tb"_s, u"C\tc"_s, u"Z\ta"_s}));
    }

    void nothingSelectedIsAListIndexError()
    {
        Fixture f;
        const QByteArray unsorted = crlf({u"B\tb"_s, u"A\ta"_s}); // any write would sort it
        f.write(unsorted);
        f.form.FormShow();
        QCOMPARE(f.form.itemIndex(), -1);
        f.form.Edit1->setText(u"x"_s);
        f.form.Edit2->setText(u"y"_s);
        const QString indexError = u"リストのインデックスが範囲を超えています (-1)"_s;

        // The handler is called directly here, so the test supplies the guard that turns the
        // exception into a message and returns false. The button below reports through its own
        // click.
        QVERIFY(!guarded([&] { f.form.ListBox1Click(); }));
        f.form.SpeedButton3->click();
        QCOMPARE(f.messages.errors(), (QStringList{indexError, indexError}));
        // Both attempts fail before they touch the boxes, unlike the delete that follows.
        QCOMPARE(f.edits(), (QStringList{u"x"_s, u"y"_s}));

        // "削除" empties the boxes first, then fails before writing.
        f.form.SpeedButton2->click();
        QCOMPARE(f.messages.errors().size(), 3);
        QCOMPARE(f.messages.errors().last(), indexError);
        QCOMPARE(f.edits(), (QStringList{QString(), QString()}));
        // The list and the file are both untouched; the unsorted bytes prove that no write took
        // place.
        QCOMPARE(f.form.items().size(), 2);
        QCOMPARE(f.bytes(), unsorted);
    }

    void fileErrorsAreReportedAndTheListStays()
    {
        Fixture f;
        // A folder where the list belongs cannot be replaced.
        QVERIFY(QDir(f.dir.path()).mkdir(u"TargetCAD_APIVersion.txt"_s));
        // Opening on a folder raises no message, as the single error counted after the add shows.
        f.form.FormShow();
        f.form.Edit1->setText(u"A"_s);
        f.form.Edit2->setText(u"a"_s);
        f.form.SpeedButton1->click();
        QCOMPARE(f.messages.errors().size(), 1);
        QVERIFY2(f.messages.errors().first().startsWith(QDir::toNativeSeparators(f.path()) + u": "_s),
                 qPrintable(f.messages.errors().first()));
        // The entry joins the list and is selected before the file is written, so a failed write
        // leaves it on screen but not on disk.
        QCOMPARE(f.form.items(), QStringList{u"A\ta"_s});
        QCOMPARE(f.selected(), u"A\ta"_s);

        // A regular file whose reading fails: the list stays, without a selection.
        QVERIFY(QDir(f.path()).removeRecursively());
        // On Linux this file opens, but a read from its start fails because no memory is mapped
        // there. That reaches the read error, which a missing file would not. The folder has to go
        // first, since a link cannot take an existing name.
        QVERIFY(QFile::link(u"/proc/self/mem"_s, f.path()));
        f.form.show(); // the opening runs FormShow under the error guard
        f.form.hide();
        QCOMPARE(f.messages.errors().size(), 2);
        QVERIFY2(f.messages.errors().last().startsWith(QDir::toNativeSeparators(f.path()) + u": "_s),
                 qPrintable(f.messages.errors().last()));
        QCOMPARE(f.form.items(), QStringList{u"A\ta"_s});
        // The selection is lost although the entries stay, so a failed read differs from a missing
        // file, which keeps the selection.
        QCOMPARE(f.form.itemIndex(), -1);
    }

    void operatorsSelectByMouseAndArrowKeys()
    {
        Fixture f;
        f.open({u"A\ta"_s, u"B\tb"_s, u"C\tc"_s});
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QListWidget* list = f.form.ListBox1;
        // Item views take mouse events on their viewport, and visualItemRect gives viewport
        // coordinates, so the click is sent there. The window has to be exposed first so that the
        // rows are laid out.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(f.edits(), (QStringList{u"B"_s, u"b"_s}));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(f.edits(), (QStringList{u"C"_s, u"c"_s}));
        // A click on the entry already selected takes it up again over typed texts.
        f.form.Edit1->setText(u"typed"_s);
        // The current row does not change with this click, so a handler tied only to row changes
        // would leave "typed" in the box. The click itself has to fill the boxes.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QCOMPARE(f.edits(), (QStringList{u"C"_s, u"c"_s}));
        QCOMPARE(f.messages.entries.size(), 0);
    }

    void noGestureLeavesTheListWithoutASelection_data()
    {
        QTest::addColumn<int>("row"); // -1: below the last entry
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("space"); // the key instead of a click
        // In a Qt list with single selection, Ctrl with a click or with Space normally deselects
        // the selected entry. Row 1 is B, which the opening selects through the id "b".
        QTest::newRow("Ctrl+click on the selected entry") << 1 << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
        QTest::newRow("Ctrl+Space on the selected entry") << 1 << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("click below the entries") << -1 << Qt::KeyboardModifiers() << false;
        QTest::newRow("Ctrl+click below the entries") << -1 << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    }
    void noGestureLeavesTheListWithoutASelection()
    {
        QFETCH(int, row);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, space);
        Fixture f;
        f.open({u"A\ta"_s, u"B\tb"_s}, u"b"_s);
        f.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.form));
        QListWidget* list = f.form.ListBox1;
        if (space) {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Space, modifiers);
        } else {
            const QRect last = list->visualItemRect(list->item(list->count() - 1));
            // Ten pixels under the last entry is empty list area, where a click normally clears
            // the selection; this needs a list box taller than its two entries.
            const QPoint at = row < 0 ? QPoint(last.center().x(), last.bottom() + 10)
                                      : list->visualItemRect(list->item(row)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
        }
        QCOMPARE(f.selected(), u"B\tb"_s);
        QCOMPARE(f.edits(), (QStringList{u"B"_s, u"b"_s}));
        QCOMPARE(f.messages.entries.size(), 0);
    }

    void okTakesTheBoxesAsTheyStand()
    {
        Fixture f;
        f.open({u"A\ta"_s});
        // Kept for comparison afterwards: OK hands over the boxes but must not write the list.
        const QByteArray before = f.bytes();
        f.mainWindow.setWindowTitle(u"QUILLET"_s);
        whenOpen(f.form, [&] {
            // Neither text is in the list, so the title with [X] and the ProgID Y can only come
            // from the boxes and not from a list entry.
            f.form.Edit1->setText(u"X"_s);
            f.form.Edit2->setText(u"Y"_s);
            QTest::mouseClick(f.form.Button1, Qt::LeftButton);
        });
        QCOMPARE(f.form.exec(), int(QDialog::Accepted));
        QCOMPARE(f.mainWindow.windowTitle(), u"ORDANEX 2025.02.24 [X]"_s);
        QCOMPARE(f.connection.CurrentProgID, u"Y");
        QCOMPARE(f.bytes(), before);
    }

    void cancelCloseBoxAndEscChangeNothing()
    {
        Fixture f;
        f.open({u"A\ta"_s}, u"a"_s);
        f.mainWindow.setWindowTitle(u"QUILLET"_s);
        bool openAfterEsc = false;
        whenOpen(f.form, [&] {
            f.form.Edit2->setText(u"other"_s);
            // QDialog closes on Esc by default, so the key is tried both from an edit box and from
            // the list. The outcome is stored and checked after exec(), because a failing check
            // inside the lambda would leave only the lambda.
            QTest::keyClick(f.form.Edit2, Qt::Key_Escape);
            QTest::keyClick(f.form.ListBox1, Qt::Key_Escape);
            openAfterEsc = f.form.isVisible();
            QTest::mouseClick(f.form.Button2, Qt::LeftButton);
        });
        QCOMPARE(f.form.exec(), int(QDialog::Rejected));
        QVERIFY(openAfterEsc);

        // The same dialog is run a second time. The title and ProgID are checked after both runs,
        // so neither way of closing may have changed them, not even with "other" typed into the
        // box.
        whenOpen(f.form, [&] { f.form.close(); }); // the close box
        QCOMPARE(f.form.exec(), int(QDialog::Rejected));
        QCOMPARE(f.mainWindow.windowTitle(), u"QUILLET"_s);
        QCOMPARE(f.connection.CurrentProgID, u"a");
    }

    void enterInAnEditBoxChangesTheEntry()
    {
        Fixture f;
        f.open({u"A\ta"_s, u"B\tb"_s}, u"b"_s);
        bool stillOpen = false;
        int errorsOnEnterWithoutSelection = 0;
        whenOpen(f.form, [&] {
            f.form.Edit2->selectAll();
            // With the old text selected, typing replaces it, so the box holds "b2" and Enter
            // turns the entry "B\tb" into "B\tb2".
            QTest::keyClicks(f.form.Edit2, u"b2"_s);
            QTest::keyClick(f.form.Edit2, Qt::Key_Return);
            f.form.Edit1->setFocus();
            // The keypad key has its own key code and is tried from the other box. The boxes still
            // match the entry, so this change leaves the list as it is.
            QTest::keyClick(f.form.Edit1, Qt::Key_Enter, Qt::KeypadModifier);
            stillOpen = f.form.isVisible();
            f.form.ListBox1->clearSelection();
            // With nothing selected, Enter runs into the list index error. The count of exactly
            // one also shows that the two earlier presses raised none.
            QTest::keyClick(f.form.Edit1, Qt::Key_Return);
            errorsOnEnterWithoutSelection = int(f.messages.errors().size());
            // Enter on the list must not press OK as the default button of a dialog would; the
            // dialog has to remain open until it is cancelled.
            QTest::keyClick(f.form.ListBox1, Qt::Key_Return);
            stillOpen = stillOpen && f.form.isVisible();
            f.form.Button2->click();
        });
        f.form.exec();
        QVERIFY(stillOpen);
        QCOMPARE(errorsOnEnterWithoutSelection, 1);
        QCOMPARE(f.form.items(), (QStringList{u"A\ta"_s, u"B\tb2"_s}));
        // Each change was written at once, so cancelling the dialog does not take it back.
        QCOMPARE(f.bytes(), crlf(f.form.items()));
        QCOMPARE(f.form.Edit2->text(), u"b2"_s); // no character typed by Enter
    }
};

// The dialog is made of widgets, which need a full QApplication, so the variant without a GUI
// would not do here.
QTEST_MAIN(TestTargetCadForm)
#include "tst_targetcadform.moc"
