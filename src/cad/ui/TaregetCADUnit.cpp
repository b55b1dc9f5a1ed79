/*
 * Fills the dialog from the list file, keeps the two in step while the operator edits, and hands
 * the choice to the connection. Each showing that the program starts runs FormShow, which reads
 * and sorts the file, then selects the line of the current ProgID; ListBox1Click copies the
 * selected line into the edit boxes. Add, delete and change alter the list widget first and then
 * store its whole content through writeList, so the widget is the working copy. The handlers throw
 * on failure, and the slots and events that call them do so inside guarded. selectingFromCode_
 * keeps selections made by code from running the click handler through the signal.
 */
#include "cad/ui/TaregetCADUnit.h"

#include "cad/CadConnection.h"
#include "cad/targets/TargetCadList.h"
#include "common/Error.h"
#include "common/InputMethodOffEdit.h"
#include "common/Messages.h"
#include "common/Named.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordanex {

namespace {

QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = named(new QToolButton(parent), name);
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::NoFocus); // the focus stays in the edit box being typed in
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

// Returns the edit box and stores its label through the reference, so one call fills two members
// of the form. Both widgets belong to `parent`, which deletes them.
QLineEdit* labelledEdit(QWidget* parent, QLabel*& label, const char* labelName, const QString& caption,
                        const char* editName)
{
    label = named(new QLabel(caption, parent), labelName);
    // ProgIDs are typed in Latin letters: the input method stays off.
    auto* edit = named(new InputMethodOffEdit(parent), editName);
    label->setBuddy(edit);
    edit->setAccessibleName(caption);
    return edit;
}

// A list whose selection only moves: Ctrl+click or Ctrl+Space on the selected entry, or a click
// below the last one, would otherwise clear it, and the click handler that follows would find
// no entry.
class SelectionKeepingList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override
    {
        // The base class decides first. A toggle on an entry that is not selected yet passes
        // unchanged, because there it selects.
        const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
        if (!index.isValid()
            || (command.testAnyFlags(QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)
                && selectionModel()->isSelected(index)))
            return QItemSelectionModel::NoUpdate;
        return command;
    }
};

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter.
bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

TTargetCADForm::TTargetCADForm(const QString& listPath, cad::CadConnection& connection, QWidget* mainWindow)
    : QDialog(mainWindow,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::CustomizeWindowHint),
      listPath_(listPath),
      connection_(connection),
      mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("TargetCADForm"));
    setWindowTitle(QStringLiteral("ターゲット CAD"));
    setFixedSize(315, 307);

    ListBox1 = named(new SelectionKeepingList(this), "ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setAccessibleName(QStringLiteral("ターゲット CAD の一覧"));

    GroupBox1 = named(new QGroupBox(this), "GroupBox1");
    Edit1 = labelledEdit(GroupBox1, Label1, "Label1", QStringLiteral("名称 （説明）"), "Edit1");
    Edit2 = labelledEdit(GroupBox1, Label2, "Label2", QStringLiteral("ProgID （クラス文字列）"), "Edit2");
    SpeedButton1 = speedButton(GroupBox1, "SpeedButton1", QStringLiteral("追加"));
    SpeedButton2 = speedButton(GroupBox1, "SpeedButton2", QStringLiteral("削除"));
    SpeedButton3 = speedButton(GroupBox1, "SpeedButton3", QStringLiteral("変更"));

    Button1 = named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("取り消し"), this), "Button2");

    auto* fields = new QGridLayout(GroupBox1);
    fields->addWidget(Label1, 0, 0, 1, 3);
    fields->addWidget(Edit1, 1, 0, 1, 3);
    fields->addWidget(Label2, 2, 0, 1, 3);
    fields->addWidget(Edit2, 3, 0, 1, 3);
    fields->addWidget(SpeedButton1, 4, 0);
    fields->addWidget(SpeedButton2, 4, 1);
    fields->addWidget(SpeedButton3, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    // Connects a signal to a handler run inside guarded. The slot takes no arguments, so signals
    // that carry some, such as itemClicked, fit as well.
    auto on = [this](auto* sender, auto signal, void (TTargetCADForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    // A click, also on the entry already selected, and a move by the arrow keys take the
    // entry into the edit boxes; a selection made by the handlers calls ListBox1Click itself.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        // During selectItem and setItems the list may be half changed, and with nothing selected
        // ListBox1Click would throw.
        if (!selectingFromCode_ && itemIndex() >= 0)
            guarded([this] { ListBox1Click(); });
    });
    on(ListBox1, &QListWidget::itemClicked, &TTargetCADForm::ListBox1Click);
    on(SpeedButton1, &QToolButton::clicked, &TTargetCADForm::SpeedButton1Click);
    on(SpeedButton2, &QToolButton::clicked, &TTargetCADForm::SpeedButton2Click);
    on(SpeedButton3, &QToolButton::clicked, &TTargetCADForm::SpeedButton3Click);
    on(Button1, &QPushButton::clicked, &TTargetCADForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    // The edit boxes see a key before the dialog does, so Enter has to be caught on its way to
    // them.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
}

// Asks for the selection, not the current row: an item can be current without being selected.
int TTargetCADForm::itemIndex() const
{
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// The lines come in the order shown, which is also the order writeList stores.
QStringList TTargetCADForm::items() const
{
    QStringList lines;
    lines.reserve(ListBox1->count());
    for (int i = 0; i < ListBox1->count(); ++i)
        lines.append(ListBox1->item(i)->text());
    return lines;
}

// Selects without triggering the itemSelectionChanged slot; a caller that wants the edit boxes
// filled calls ListBox1Click afterwards.
void TTargetCADForm::selectItem(int index)
{
    selectingFromCode_ = true;
    ListBox1->setCurrentRow(index);
    // A negative row names no item, and clearing the selection makes itemIndex() answer -1.
    if (index < 0)
        ListBox1->clearSelection();
    selectingFromCode_ = false;
}

// Clearing deletes the old items and their selection with them, so the caller has to select again.
void TTargetCADForm::setItems(const QStringList& lines)
{
    selectingFromCode_ = true;
    ListBox1->clear();
    ListBox1->addItems(lines);
    selectingFromCode_ = false;
}

// Uses the legacy encoding until a reading has succeeded. If writing throws, the file keeps its
// former content while the widget already shows the edit; the next successful write stores both.
void TTargetCADForm::writeList()
{
    writeTargetList(listPath_, items(), readEncoding_.value_or(TextEncoding::Legacy));
}

void TTargetCADForm::FormShow()
{
    std::optional<TargetListFile> list;
    try {
        list = readTargetList(listPath_);
    } catch (...) {
        // The old lines stay visible after a failed reading, but none of them remains selected.
        selectItem(-1);
        throw;
    }
    if (!list)
        return; // no list yet: what the dialog showed last stays
    readEncoding_ = list->encoding;
    sortTargetLines(list->lines);
    setItems(list->lines);
    // The views point into list->lines, which must stay unchanged until findTarget returns. They
    // are taken after the sort, so match->line is also the row in the widget.
    const QList<QStringView> lines(list->lines.cbegin(), list->lines.cend());
    const auto match = findTarget(lines, QStringView(connection_.CurrentProgID).toString());
    // An unknown ProgID leaves the edit boxes with their earlier texts.
    if (!match) {
        selectItem(-1);
        return;
    }
    selectItem(int(match->line));
    ListBox1Click();
}

void TTargetCADForm::ListBox1Click()
{
    const int i = itemIndex();
    if (i < 0)
        throw IndexError(listIndexErrorText(i));
    // A line "My CAD", TAB, "Vendor.App" puts "My CAD" into Edit1 and "Vendor.App" into Edit2.
    const TargetEntry entry = splitTargetLine(ListBox1->item(i)->text());
    Edit1->setText(entry.name);
    Edit2->setText(entry.progId);
}

void TTargetCADForm::SpeedButton1Click()
{
    const QString line = Edit1->text() + QLatin1Char('\t') + Edit2->text();
    // Read before the insertion, so that sortedPosition judges the list without the new line.
    const QStringList lines = items();
    ListBox1->insertItem(int(sortedPosition(lines, line)), line);
    for (int i = 0; i < ListBox1->count(); ++i) {
        if (ListBox1->item(i)->text().compare(line, Qt::CaseInsensitive) == 0) {
            selectItem(i);
            break;
        }
    }
    ListBox1Click();
    writeList();
}

void TTargetCADForm::SpeedButton2Click()
{
    const int i = itemIndex();
    // takeItem removes the item from the list and passes its ownership to the caller, hence the
    // delete.
    if (i >= 0)
        delete ListBox1->takeItem(i);
    Edit1->clear();
    Edit2->clear();
    // The entry that followed takes the place only when another one follows it.
    const int n = ListBox1->count();
    // n is counted after the removal. Deleting row 1 of four leaves n = 3, and 2 < 3 selects row 1
    // again, the former row 2. Deleting row 1 of three leaves n = 2, and 2 < 2 fails, so row 0 is
    // selected.
    if (i + 1 < n) {
        selectItem(i);
        ListBox1Click();
    } else if (i - 1 >= 0) {
        selectItem(i - 1);
        ListBox1Click();
    } else {
        selectItem(-1);
    }
    writeList();
}

void TTargetCADForm::SpeedButton3Click()
{
    const int i = itemIndex();
    if (i < 0)
        throw IndexError(listIndexErrorText(i));
    // In place: the list is sorted again at the next opening.
    ListBox1->item(i)->setText(Edit1->text() + QLatin1Char('\t') + Edit2->text());
    writeList();
}

bool TTargetCADForm::Edit1KeyPress(QKeyEvent* event)
{
    if (!isEnter(event))
        return false;
    SpeedButton3Click();
    return true;
}

// Takes the texts of the edit boxes, not the selected line, so a ProgID typed but never added to
// the list is used too. The list needs no saving here, since the edits wrote it as they were made.
void TTargetCADForm::Button1Click()
{
    // The QPointer becomes null when the main window is destroyed.
    if (mainWindow_)
        mainWindow_->setWindowTitle(applicationTitle() + QStringLiteral(" [") + Edit1->text() + QStringLiteral("]"));
    connection_.CurrentProgID = Edit2->text().toStdU16String();
    accept();
}

void TTargetCADForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window
    // returns; it must neither move the dialog nor read the list again.
    if (event->spontaneous())
        return;
    // The frame's decorations are known from the second showing on.
    const QScreen* on = mainWindow_ ? mainWindow_->screen() : screen();
    const QSize frame = frameGeometry().size();
    // With the available area centred on (960, 520), a frame of 315 by 307 goes to (803, 367).
    move(on->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    guarded([this] { FormShow(); });
}

void TTargetCADForm::keyPressEvent(QKeyEvent* event)
{
    // Neither Esc nor Enter closes the dialog: only its buttons and its close box do.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        // QDialog would reject on Esc and press a default button on Enter, so neither key is
        // passed on. Enter on the keypad carries KeypadModifier, which is why that state is let in
        // above.
        if (event->key() == Qt::Key_Escape || isEnter(event)) {
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool TTargetCADForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == Edit1 || watched == Edit2)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Settled before the handler runs, so Enter is kept from the edit box even when the change
        // fails. Other keys go on to the box.
        const bool enter = isEnter(key);
        guarded([&] { Edit1KeyPress(key); });
        return enter;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ordanex
