// The main window's wiring of the paste area, the work area and the window-wide search keys.
#include "FakeDispatch.h"
#include "FakeWindowSystem.h"
#include "MessageRecorder.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "app/Theme.h"
#include "cad/MessageFilter.h"
#include "common/Messages.h"
#include "editor/TextEditor.h"
#include "partslist/PartsGrid.h"
#include "partslist/PartsListReader.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using namespace ordanex;
using namespace controls;
using namespace Qt::StringLiterals;

// Drives a whole TForm88 against a fake locator and a fake window system, finding controls by
// object name and acting on them with clicks, keys, signals and drag events. Before every test a
// fresh window gets four lines in SynEdit1; extracting trims and filters them into SynEdit2, so
// the counts 4 and 3 in the checks go back to those lines. The temporary folder and the two fakes
// are shared by all tests, while the window is not. Tests put a marker such as "kept" into
// SynEdit2 when they must prove that no extraction ran.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again for each data row, so edits, ticks
    // and filters of one case never reach the next.
    void init()
    {
        form_ = std::make_unique<TForm88>(AppFolder{folder_.path(), u"ordanex"_s}, CadServices{locator_, windows_});
        // One padded line, one holding just a tab, one plain and one full-width: extraction has
        // something to trim, to drop, to keep and to leave unconverted.
        control<TextEditor>(*form_, "SynEdit1").setLines({u"  bolt M6 "_s, u"\t"_s, u"nut M6"_s, u"ＢＯＬＴ"_s});
    }

    // Runs after a failed test too. The filter is registered through a free function, not through
    // the window, so it is reset separately once the window is gone.
    void cleanup()
    {
        form_.reset();
        cad::registerMessageFilter(nullptr);
    }

    // In the tool's own font every page fits the design's client area: a tab opened for the
    // first time never widens the window.
    void everyTabFitsTheDesignSize()
    {
        const QFont before = QApplication::font();
        // A failing QCOMPARE returns from the function at once, so the guard, not a last line,
        // puts the application-wide font back for the tests that follow.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        applyInterfaceFont();
        // The window from init() was built under the previous font. A second one, built after the
        // font change, is the one measured; the assignment destroys the first.
        form_ = std::make_unique<TForm88>(AppFolder{folder_.path(), u"ordanex"_s}, CadServices{locator_, windows_});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        const QSize designSize(599, 298);
        QCOMPARE(form_->size(), designSize);
        for (int tab : {1, 2, 0}) {
            control<QTabWidget>(*form_, "PageControl1").tabBar()->setCurrentIndex(tab);
            // Layout requests are posted, not handled at once. Without this the size would be
            // compared before the window had a chance to grow, and the check would prove nothing.
            QCoreApplication::sendPostedEvents(); // the page's layout request
            QCOMPARE(form_->size(), designSize);
        }
    }

    void operatorsSwitchToTheWorkTabExtracts()
    {
        control<QTabWidget>(*form_, "PageControl1").tabBar()->setCurrentIndex(2); // as a click on the tab does
        // "  bolt M6 " loses its outer blanks and the tab-only line drops out, so four lines
        // become three in their old order.
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines(),
                 (QStringList{u"bolt M6"_s, u"nut M6"_s, u"ＢＯＬＴ"_s}));

        // Hand edits are lost at the next switch to the work tab.
        control<TextEditor>(*form_, "SynEdit2").setLines({u"edited"_s});
        // Leaving the work tab extracts nothing, so the edit is still there; coming back replaces
        // it with the three lines from the unchanged SynEdit1.
        control<QTabWidget>(*form_, "PageControl1").tabBar()->setCurrentIndex(0);
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines(), QStringList{u"edited"_s});
        control<QTabWidget>(*form_, "PageControl1").tabBar()->setCurrentIndex(2);
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines().size(), 3);
    }

    void typingAFilterExtractsAtEveryKey()
    {
        QTest::keyClicks(&control<QLineEdit>(*form_, "Edit1"), u"bo"_s);
        // "bo" is found in "bolt M6" but not in the full-width ＢＯＬＴ: the filter does not treat the
        // two widths as equal.
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines(), QStringList{u"bolt M6"_s});
        // QLineEdit reports clear() through textChanged but not textEdited, so the extraction has
        // to follow changes made by code as well as typed ones.
        control<QLineEdit>(*form_, "Edit1").clear();
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines().size(), 3);
    }

    void aClickInTheWorkAreaTakesUpItsLine()
    {
        control<QToolButton>(*form_, "SpeedButton1").click();
        control<TextEditor>(*form_, "SynEdit2").setCaretY(2);
        emit control<TextEditor>(*form_, "SynEdit2").clicked();
        QCOMPARE(control<QLineEdit>(*form_, "Edit2").text(), u"nut M6"_s);
        QCOMPARE(control<QLabel>(*form_, "Label1").text(), u"2"_s);
        QVERIFY(anyControl<QToolButton>(*form_, "SpeedButton8").isEnabled()
                && anyControl<QToolButton>(*form_, "SpeedButton4").isEnabled()
                && anyControl<QPushButton>(*form_, "Button1").isEnabled());

        control<TextEditor>(*form_, "SynEdit2").setLines({});
        emit control<TextEditor>(*form_, "SynEdit2").keyReleased(Qt::Key_Down);
        QCOMPARE(control<QLineEdit>(*form_, "Edit2").text(), QString());
        QCOMPARE(control<QLabel>(*form_, "Label1").text(), u"1"_s);
        QVERIFY(!anyControl<QToolButton>(*form_, "SpeedButton8").isEnabled()
                && !anyControl<QPushButton>(*form_, "Button1").isEnabled());
    }

    void aDroppedFileFillsThePasteAreaWithoutExtracting()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(u"ドロップ.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"一行目\r\n二行目\r\n"_s.toUtf8());
        file.close();
        // An extraction set off by the drop would overwrite this marker.
        control<TextEditor>(*form_, "SynEdit2").setLines({u"kept"_s});

        QMimeData mime;
        // The second path names a file that is never created: just the first file is loaded, and
        // the other causes no trouble.
        mime.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl::fromLocalFile(dir.filePath(u"second.txt"_s))});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The enter event comes first because Qt delivers a drop only where the drag was accepted.
        // The events hold a bare pointer to the mime data, which must outlive both.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form_.get(), &drop);

        QCOMPARE(control<QTabWidget>(*form_, "PageControl1").currentWidget(), &control<QWidget>(*form_, "TabSheet1"));
        // The line break at the end of the file yields a third, empty line.
        QCOMPARE(control<TextEditor>(*form_, "SynEdit1").lines(), (QStringList{u"一行目"_s, u"二行目"_s, QString()}));
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines(), QStringList{u"kept"_s});
    }

    void anUnreadableDropKeepsThePasteArea()
    {
        MessageRecorder recorder;
        // The file was never written, so reading it fails, and the failure shows up as one
        // recorded error.
        guarded([&] { form_->WMDropFiles({folder_.filePath(u"missing.txt"_s)}); });
        QCOMPARE(recorder.errors().size(), 1);
        // The page changes even when the load fails, while the four lines from init() stay.
        QCOMPARE(control<QTabWidget>(*form_, "PageControl1").currentWidget(), &control<QWidget>(*form_, "TabSheet1"));
        QCOMPARE(control<TextEditor>(*form_, "SynEdit1").lines().size(), 4);
    }

    void searchKeysWorkOnEveryTab()
    {
        MessageRecorder recorder;
        form_->show();
        // Waits for the window to be active, not just exposed, since focus and shortcuts depend on
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QCOMPARE(control<QTabWidget>(*form_, "PageControl1").currentWidget(), &control<QWidget>(*form_, "TabSheet3"));
        // Nothing has been searched for yet: F3 beeps, whichever control has the focus.
        QTest::keyClick(&control<QLineEdit>(*form_, "Edit3"), Qt::Key_F3);
        QTest::keyClick(&control<PartsGrid>(*form_, "StringGrid1"), Qt::Key_F3, Qt::ShiftModifier);
        // One beep for F3 and one for Shift+F3; a search with nothing to look for also leaves the
        // page as it was.
        QCOMPARE(recorder.beeps(), 2);
        QCOMPARE(control<QTabWidget>(*form_, "PageControl1").currentWidget(), &control<QWidget>(*form_, "TabSheet3"));
    }

    void rowSelectModeSwitchesTheTabsControls_data()
    {
        QTest::addColumn<bool>("rowSelect");
        QTest::addColumn<QStringList>("captions"); // SpeedButton9, 10, 12
        // The captions are compared to the last character. The two ideographic spaces bring 作成 to
        // four full-width characters, the length of 置き換え.
        QTest::newRow("cell mode") << false
                                   << QStringList{u"1セル 置き換え"_s, u"1セル 参照コピー"_s,
                                                  u"1セル 作成\u3000\u3000"_s};
        QTest::newRow("row-select mode") << true
                                         << QStringList{u"1行 置き換え"_s, u"1行 参照コピー"_s,
                                                        u"1行 作成\u3000\u3000"_s};
    }
    void rowSelectModeSwitchesTheTabsControls()
    {
        QFETCH(bool, rowSelect);
        QFETCH(QStringList, captions);
        // Starts from the opposite state so that the click really switches into the mode under
        // test. For cell mode the box is ticked first and the click unticks it.
        control<QCheckBox>(*form_, "CheckBox3").setChecked(!rowSelect);
        control<QCheckBox>(*form_, "CheckBox3").click();
        QCOMPARE((QStringList{control<QToolButton>(*form_, "SpeedButton9").text(),
                              control<QToolButton>(*form_, "SpeedButton10").text(),
                              control<QToolButton>(*form_, "SpeedButton12").text()}),
                 captions);
        QCOMPARE(anyControl<QToolButton>(*form_, "SpeedButton11").isEnabled(), !rowSelect);
        QCOMPARE(control<PartsGrid>(*form_, "StringGrid1").rowSelectMode(), rowSelect);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 &anyControl<QLineEdit>(*form_, "Edit4"), &anyControl<QLineEdit>(*form_, "Edit5"),
                 &anyControl<QLineEdit>(*form_, "Edit6"), &anyControl<QLabel>(*form_, "Label3"),
                 &anyControl<QLabel>(*form_, "Label4"), &anyControl<QLabel>(*form_, "Label5")}) {
            // The window is never shown here, so isVisible() would be false for every control;
            // isHidden() tells what was hidden explicitly.
            QCOMPARE(w->isHidden(), !rowSelect);
            QCOMPARE(w->isEnabled(), rowSelect);
        }
        QCOMPARE(anyControl<QLabel>(*form_, "Label7").isHidden(), rowSelect);
        QCOMPARE(anyControl<QLineEdit>(*form_, "Edit8").isHidden(), rowSelect);
    }

    // Switching the mode moves no control of the tab: a second click where "行選択" was ticked
    // unticks it again.
    void noControlOfTheTabMovesWithTheMode()
    {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QWidget& tab = control<QWidget>(*form_, "TabSheet3");
        // Settles pending layouts first, then maps each rectangle into the tab's coordinates, so a
        // control also counts as moved when just its container moves. Hidden widgets are included;
        // unnamed ones have no key to be compared under.
        const auto places = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QMap<QString, QRect> out;
            for (QWidget* w : tab.findChildren<QWidget*>())
                if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"_s))
                    out.insert(w->objectName(), QRect(w->mapTo(&tab, QPoint(0, 0)), w->size()));
            return out;
        };
        auto& box = control<QCheckBox>(*form_, "CheckBox3");
        QVERIFY(!box.isChecked());
        const QMap<QString, QRect> cellMode = places();
        // Edit4 is hidden in cell mode and Edit8 in row-select mode. Both must be in the map, or
        // the comparison would miss the controls that change places.
        QVERIFY(cellMode.contains(u"CheckBox3"_s) && cellMode.contains(u"Edit8"_s) && cellMode.contains(u"Edit4"_s));
        // Half the height in from the left edge falls on the tick mark: a box 20 high is clicked
        // at (10, 10). The point is fixed once in window coordinates, as a resting mouse would be.
        const QPoint where = box.mapTo(form_.get(), QPoint(box.height() / 2, box.height() / 2));
        for (const bool ticked : {true, false}) {
            // Looks up whatever lies under the fixed point; had the box moved, the second pass
            // would hit something else.
            QWidget* hit = form_->childAt(where);
            QCOMPARE(hit, &box);
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(form_.get(), where));
            QCOMPARE(box.isChecked(), ticked);
            const QMap<QString, QRect> now = places();
            for (auto it = cellMode.cbegin(); it != cellMode.cend(); ++it)
                QVERIFY2(now.value(it.key()) == it.value(),
                         qPrintable(it.key() + QDebug::toString(now.value(it.key())) + QDebug::toString(it.value())));
        }
    }

    // Assistive technology reaches every control under a meaningful name, and tests under its own.
    void everyControlIsNamed()
    {
        // Collects every offender before failing, so one run names them all.
        QStringList unnamed;
        for (QWidget* w : form_->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                || qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractScrollArea*>(w);
            // Parts of composite widgets (a combo box's editor, a view's scroll bars) are named by
            // their owner.
            const bool part = w->window() != form_.get() || w->objectName().startsWith(u"qt_"_s)
                || w->parent()->inherits("QComboBox") || w->parent()->inherits("QTabBar")
                || (w->objectName().isEmpty() && w->parent()->inherits("QAbstractScrollArea"));
            if (!control || part)
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            // Both names are required: the object name for lookup by tests, the accessible name
            // for screen readers.
            if (w->objectName().isEmpty() || !a || a->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << u"%1 %2"_s.arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));
    }

    // A file manager's drag carries the paths as text too: an edit box must not type them in.
    void filesDroppedOnAnEditBoxLoadIntoThePasteArea_data()
    {
        QTest::addColumn<QString>("box");
        QTest::newRow("work-area filter") << u"Edit1"_s;
        QTest::newRow("parts-list file box") << u"ComboBox1"_s;
        QTest::newRow("parts-list filter") << u"Edit3"_s;
    }
    void filesDroppedOnAnEditBoxLoadIntoThePasteArea()
    {
        QFETCH(QString, box);
        QTemporaryDir dir;
        QFile file(dir.filePath(u"dropped.txt"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("dropped line\n");
        file.close();
        MessageRecorder recorder;
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        // The combo box's editor is an inner widget, so it is reached through its owner, not by
        // name.
        QLineEdit* edit = box == u"ComboBox1"_s ? control<QComboBox>(*form_, "ComboBox1").lineEdit()
                                                : form_->findChild<QLineEdit*>(box);
        const QString before = edit->text();
        control<TextEditor>(*form_, "SynEdit2").setLines({u"kept"_s});

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file.fileName())});
        // A plain QLineEdit would insert this text on a drop, which the comparison with the
        // earlier text would reveal.
        mime.setText(QUrl::fromLocalFile(file.fileName()).toString());
        const QPoint at = edit->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &drop);

        QCOMPARE(edit->text(), before);
        QCOMPARE(control<TextEditor>(*form_, "SynEdit1").lines(), (QStringList{u"dropped line"_s, QString()}));
        QCOMPARE(control<QTabWidget>(*form_, "PageControl1").currentWidget(), &control<QWidget>(*form_, "TabSheet1"));
        QCOMPARE(control<TextEditor>(*form_, "SynEdit2").lines(), QStringList{u"kept"_s});
        QVERIFY(recorder.errors().isEmpty());
    }

    void textDroppedOnAnEditBoxIsTypedIn()
    {
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        QMimeData mime;
        // With no URLs in the data the drop takes the ordinary text route, and the paste area
        // keeps its four lines.
        mime.setText(u"abc"_s);
        const QPoint at = control<QLineEdit>(*form_, "Edit3").rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&control<QLineEdit>(*form_, "Edit3"), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&control<QLineEdit>(*form_, "Edit3"), &drop);
        QCOMPARE(control<QLineEdit>(*form_, "Edit3").text(), u"abc"_s);
        QCOMPARE(control<TextEditor>(*form_, "SynEdit1").lines().size(), 4);
    }

    // Without a parts-list file nothing is chosen, and typing a filter has nothing to load.
    void noPartsListNoMessages()
    {
        MessageRecorder recorder;
        QCOMPARE(control<QComboBox>(*form_, "ComboBox1").count(), 0);
        // Taken from the grid itself, so the check holds whatever number of rows an empty grid
        // has.
        const int rows = control<PartsGrid>(*form_, "StringGrid1").RowCount();
        QTest::keyClicks(&control<QLineEdit>(*form_, "Edit3"), u"bolt"_s);
        QVERIFY(recorder.entries.isEmpty());
        QCOMPARE(control<PartsGrid>(*form_, "StringGrid1").RowCount(), rows);
    }

    // With a Japanese input method on, digits and commas would reach these boxes full-width.
    void inputMethodIsOffForNumberBoxes()
    {
        // Asks the widget as an input method would, through the same query event.
        auto inputMethodEnabled = [](QWidget* w) {
            QInputMethodQueryEvent query(Qt::ImEnabled);
            QCoreApplication::sendEvent(w, &query);
            return query.value(Qt::ImEnabled).toBool();
        };
        // Both modes are tried because Edit4 to Edit6 are hidden and disabled in cell mode.
        for (bool rowSelect : {true, false}) {
            control<QCheckBox>(*form_, "CheckBox3").setChecked(rowSelect);
            for (QLineEdit* e : {&anyControl<QLineEdit>(*form_, "Edit4"), &anyControl<QLineEdit>(*form_, "Edit5"),
                                 &anyControl<QLineEdit>(*form_, "Edit6"), &anyControl<QLineEdit>(*form_, "Edit7")})
                QVERIFY2(!inputMethodEnabled(e), qPrintable(e->objectName()));
        }
        // Also shows that the query can answer true, so the negative results above mean something.
        QVERIFY(inputMethodEnabled(&control<QLineEdit>(*form_, "Edit3"))); // the filter takes Japanese
    }

    // A cell editor still open holds what the operator sees: the operations take that text.
    void typedCellTextCountsBeforeItIsConfirmed()
    {
        control<PartsGrid>(*form_, "StringGrid1").setContent(std::move(*parsePartsList(u"a,b,c\nd,e,f"_s, u"")));
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        PartsGrid* grid = &control<PartsGrid>(*form_, "StringGrid1");
        grid->setFocus();
        // Model indexes count from 0 and Cells from one further on, so index (1, 1), which holds
        // "e", is read below as Cells(2, 2).
        const QRect cell = grid->visualRect(grid->partsModel()->index(1, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // The first key opens the editor and replaces "e". The remaining keys must go to the focus
        // widget, which is the editor by then, hence the wait between them.
        QTest::keyClicks(grid, u"t"_s);
        QTRY_VERIFY(grid->isEditingCell());
        QTest::keyClicks(QApplication::focusWidget(), u"yped"_s);
        // Neither Enter nor a change of focus has confirmed the text, yet asking for the chosen
        // cell returns it, and the grid's cell reads the same afterwards.
        QCOMPARE(form_->ChosenCellText(), u"typed"_s);
        QCOMPARE(grid->Cells(2, 2), u"typed"_s);
    }

    void spaceCleanUp()
    {
        // Applies the trimming and dropping of blank lines to the paste area itself, in place.
        control<QToolButton>(*form_, "SpeedButton3").click();
        QCOMPARE(control<TextEditor>(*form_, "SynEdit1").lines(),
                 (QStringList{u"bolt M6"_s, u"nut M6"_s, u"ＢＯＬＴ"_s}));
    }

private:
    // Members are destroyed in reverse order, so a window still alive goes before the fakes and
    // the folder it was given.
    QTemporaryDir folder_;
    fake::FakeApplicationLocator locator_;
    fake::FakeWindowSystem windows_;
    std::unique_ptr<TForm88> form_;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
