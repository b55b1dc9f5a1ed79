/*
 * Builds the search dialog in code and keeps the list of earlier search texts in it. The buttons
 * and the F3 shortcuts finish through accept() or reject(), which lead to done(); the hide that
 * follows runs FormHide, so the list is updated before the caller reads the fields. Enter does not
 * finish from the text boxes: the event filter uses it to walk from field to field towards
 * Button1.
 */
#include "editor/QUILLETKensaku.h"

#include "common/Named.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ordanex {

namespace {

QComboBox* textCombo(QWidget* parent, const char* name)
{
    auto* box = named(new QComboBox(parent), name);
    box->setEditable(true);
    // Enter adds nothing to the list by itself; for ComboBox1, FormHide does that once a search is
    // accepted.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Completion would change what the operator typed into an older search text.
    box->setCompleter(nullptr);
    box->setMinimumContentsLength(28);
    return box;
}

// Qt reports the main Enter key and the one on the number pad as different keys.
bool isEnter(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

} // namespace

TkensakuForm::TkensakuForm(QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("kensakuForm"));
    setWindowTitle(QStringLiteral("検索"));

    Label1 = named(new QLabel(QStringLiteral("検索文字列"), this), "Label1");
    ComboBox1 = textCombo(this, "ComboBox1");
    Label2 = named(new QLabel(QStringLiteral("置換文字列"), this), "Label2");
    ComboBox2 = textCombo(this, "ComboBox2");
    Label1->setBuddy(ComboBox1);
    Label2->setBuddy(ComboBox2);
    ComboBox1->setAccessibleName(Label1->text());
    ComboBox2->setAccessibleName(Label2->text());

    RadioGroup1 = named(new QGroupBox(this), "RadioGroup1");
    RadioGroup1->setAccessibleName(QStringLiteral("検索方向"));
    RadioGroup1Forwards = named(new QRadioButton(QStringLiteral("前方検索 (F3)"), RadioGroup1), "RadioGroup1Forwards");
    RadioGroup1Backwards =
        named(new QRadioButton(QStringLiteral("後方検索 (Shift + F3)"), RadioGroup1), "RadioGroup1Backwards");
    direction_ = new QButtonGroup(this);
    // The ids are the values directionIndex() returns and setDirectionIndex() takes: 0 forwards, 1
    // backwards.
    direction_->addButton(RadioGroup1Forwards, 0);
    direction_->addButton(RadioGroup1Backwards, 1);
    RadioGroup1Forwards->setChecked(true);
    auto* directionLayout = new QVBoxLayout(RadioGroup1);
    directionLayout->addWidget(RadioGroup1Forwards);
    directionLayout->addWidget(RadioGroup1Backwards);

    GroupBox1 = named(new QGroupBox(this), "GroupBox1");
    GroupBox1->setAccessibleName(QStringLiteral("検索オプション"));
    CheckBox1 = named(new QCheckBox(QStringLiteral("大文字/小文字を区別"), GroupBox1), "CheckBox1");
    CheckBox2 = named(new QCheckBox(QStringLiteral("単語単位で検索"), GroupBox1), "CheckBox2");
    CheckBox3 = named(new QCheckBox(QStringLiteral("カーソル位置から検索"), GroupBox1), "CheckBox3");
    CheckBox4 = named(new QCheckBox(QStringLiteral("選択部分のみ検索"), GroupBox1), "CheckBox4");
    CheckBox5 = named(new QCheckBox(QStringLiteral("正規表現"), GroupBox1), "CheckBox5");
    auto* optionsLayout = new QVBoxLayout(GroupBox1);
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        optionsLayout->addWidget(box);

    Button1 = named(new QPushButton(QStringLiteral("実行"), this), "Button1");
    Button2 = named(new QPushButton(QStringLiteral("中止"), this), "Button2");
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto* texts = new QGridLayout;
    texts->addWidget(Label1, 0, 0);
    texts->addWidget(ComboBox1, 0, 1);
    texts->addWidget(Label2, 1, 0);
    texts->addWidget(ComboBox2, 1, 1);
    texts->setColumnStretch(1, 1);
    auto* groups = new QHBoxLayout;
    groups->addWidget(RadioGroup1, 0, Qt::AlignTop);
    groups->addWidget(GroupBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SearchF3 = named(new QAction(this), "SearchF3");
    SearchF3->setShortcut(QKeySequence(Qt::Key_F3));
    connect(SearchF3, &QAction::triggered, this, &TkensakuForm::SearchF3Execute);
    SEarchShiftF3 = named(new QAction(this), "SEarchShiftF3");
    SEarchShiftF3->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(SEarchShiftF3, &QAction::triggered, this, &TkensakuForm::SEarchShiftF3Execute);
    // An action's shortcut works only once the action is added to a widget; having the dialog as
    // its parent is not enough.
    addAction(SearchF3);
    addAction(SEarchShiftF3);

    ComboBox1->installEventFilter(this);
    ComboBox2->installEventFilter(this);
}

int TkensakuForm::directionIndex() const
{
    return direction_->checkedId();
}

// A value other than 1 means forwards. The group is exclusive, so checking one button clears the
// other.
void TkensakuForm::setDirectionIndex(int index)
{
    (index == 1 ? RadioGroup1Backwards : RadioGroup1Forwards)->setChecked(true);
}

// Sets the direction before accepting, as the caller reads directionIndex() once the dialog has
// closed; a direction chosen by hand is overridden.
void TkensakuForm::SearchF3Execute()
{
    setDirectionIndex(0);
    accept();
}

void TkensakuForm::SEarchShiftF3Execute()
{
    setDirectionIndex(1);
    accept();
}

// ComboBox2 is enabled for a replace and then comes next; for a plain search Enter goes straight
// to Button1. Returning true keeps the key from the dialog, which would otherwise press its
// default button.
bool TkensakuForm::ComboBox1KeyPress(QKeyEvent* event)
{
    if (!isEnter(event))
        return false;
    if (ComboBox2->isEnabled())
        ComboBox2->setFocus(Qt::TabFocusReason);
    else
        Button1->setFocus(Qt::TabFocusReason);
    return true;
}

bool TkensakuForm::ComboBox2KeyPress(QKeyEvent* event)
{
    if (!isEnter(event))
        return false;
    Button1->setFocus(Qt::TabFocusReason);
    return true;
}

// Sees the keys of the two text boxes before they do; what the handlers leave goes on as usual.
bool TkensakuForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == ComboBox1)
            return ComboBox1KeyPress(key);
        if (watched == ComboBox2)
            return ComboBox2KeyPress(key);
    }
    return QDialog::eventFilter(watched, event);
}

void TkensakuForm::FormHide()
{
    if (result() != QDialog::Accepted)
        return;
    const QString text = ComboBox1->currentText();
    if (text.isEmpty())
        return;
    // MatchFixedString ignores case: after a search for "abc" an older entry "ABC" is dropped and
    // "abc" takes the top.
    const int at = ComboBox1->findText(text, Qt::MatchFixedString);
    if (at >= 0)
        ComboBox1->removeItem(at);
    ComboBox1->insertItem(0, text);
    ComboBox1->setCurrentIndex(-1);
    // Changing the list and clearing the index can change the edit text too, and RunSearchDialog
    // reads it after the hide; so the text is put back last.
    ComboBox1->setEditText(text);
}

void TkensakuForm::centreOn(const QWidget* window)
{
    if (!window)
        return;
    // The frame's decorations are known once the dialog has been shown.
    const QSize decorations = frameGeometry().size() - geometry().size();
    // The size hint is used because the dialog may not have its final size before it is first
    // shown.
    const QSize size = sizeHint().expandedTo(minimumSize()) + decorations;
    // move() places the top left corner of the frame: a centre of (500, 400) and a size of 300 x
    // 200 give (350, 300).
    move(window->frameGeometry().center() - QPoint(size.width() / 2, size.height() / 2));
}

void TkensakuForm::done(int result)
{
    // The history needs the result while the dialog hides.
    setResult(result);
    QDialog::done(result);
}

void TkensakuForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide comes from the window system, as when minimising, and does not end the
    // dialog.
    if (!event->spontaneous())
        FormHide();
}

} // namespace ordanex
