// The X11 primary selection, which needs a real X display.
#include "editor/TextEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace ordanex;

// Selects text with real key events in a shown window and compares what the clipboard offers in
// its selection mode.
class TestPrimarySelection : public QObject {
    Q_OBJECT

private slots:
    void followsKeyboardSelections();
};

void TestPrimarySelection::followsKeyboardSelections()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("no primary selection on this platform");
    TextEditor editor;
    editor.setLines({QStringLiteral("部品 M8"), QStringLiteral("nut")});
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Places count from 1 here, so two steps to the right select the first two characters.
    editor.setCaretXY(TextCoord{Column{1}, Line{1}});
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
    // Polls for a while, so the selection may arrive a little after the key press.
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("部品"));
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    // The whole text arrives with one LF between its lines.
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("部品 M8\nnut"));
    // A caret move without a selection leaves the primary selection as it was.
    QTest::keyClick(&editor, Qt::Key_Left);
    QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("部品 M8\nnut"));
}

QTEST_MAIN(TestPrimarySelection)
#include "tst_primaryselection.moc"
