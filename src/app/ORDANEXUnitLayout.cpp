// The main window's controls, their captions, hints, fonts and places.

#include "app/ORDANEXUnit.h"

#include "common/Fonts.h"
#include "common/InputMethodOffEdit.h"
#include "common/Named.h"
#include "editor/TextEditor.h"
#include "partslist/PartsGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace ordanex {

namespace {

// The button is made without a parent; it gets one when the row holding it ends up in a layout
// installed on a page. With an empty hint no tooltip is set.
QToolButton* speedButton(const char* name, const QString& caption, const QString& hint = {})
{
    auto* b = named(new QToolButton, name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus); // speed buttons never take the focus from the grid or editors
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

// An edit box with its label; the label is its buddy, which names it for assistive technology.
template <class Edit = QLineEdit>
QLineEdit* labelledEdit(QLabel*& label, const char* labelName, const QString& caption, const char* editName,
                        const QString& designText)
{
    // The label goes out through the reference and the edit box through the return value, so one
    // call fills two members of the form, such as Label5 and Edit6.
    label = named(new QLabel(caption), labelName);
    QLineEdit* edit = named(new Edit(designText), editName);
    label->setBuddy(edit);
    edit->setAccessibleName(caption);
    return edit;
}

// Numbers are typed in Latin letters: the input method is asked to prefer them.
void preferLatin(QLineEdit* edit)
{
    // This call replaces the box's whole set of hints, so both flags have to go in together.
    edit->setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
}

// Works on a copy of the widget's palette and hands it back, so the other colour roles stay as
// they were. No colour group is given, so both colours hold for the active, inactive and disabled
// states alike.
void whiteOnBlack(QWidget* w)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    w->setPalette(p);
}

// Lays the widgets out left to right in the order given. The row has no parent yet and no stretch:
// the caller must add it to another layout, which then gives the widgets their parent, and must
// decide what takes the spare width.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* l = new QHBoxLayout;
    l->setSpacing(3);
    for (QWidget* w : widgets)
        l->addWidget(w);
    return l;
}

// The controls of row-select mode and those of cell mode in one place, one set shown at a
// time. Hidden controls keep their size, so the place is as wide in both modes and nothing
// beside it moves when the mode changes.
QGridLayout* sharedPlace(std::initializer_list<QWidget*> rowMode, std::initializer_list<QWidget*> cellMode)
{
    // Nothing is hidden here; switching between the two sets is left to the code that changes the
    // mode.
    auto* place = new QGridLayout;
    place->setContentsMargins(0, 0, 0, 0);
    for (const auto& widgets : {rowMode, cellMode}) {
        for (QWidget* w : widgets) {
            // The policy is read, changed and written back, so the widget keeps its own horizontal
            // and vertical behaviour and gains only the retained size.
            QSizePolicy policy = w->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            w->setSizePolicy(policy);
        }
        // Both rows go into the same grid cell, which becomes as wide as the wider of them. Left
        // alignment keeps the narrower row at its own width instead of spreading it over the cell.
        place->addLayout(row(widgets), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return place;
}

// A tab page that gives its size only once it has shown. A stacked layout asks every page for
// its size, and measuring a page lays out its texts and loads a face for each font it names:
// a hidden tab would cost the start-up all of that.
class PageSizedWhenShown : public QWidget {
public:
    // Both hints need the same test: if either one measured the page early, the cost would be
    // back.
    QSize sizeHint() const override { return shown_ ? QWidget::sizeHint() : QSize(0, 0); }
    QSize minimumSizeHint() const override { return shown_ ? QWidget::minimumSizeHint() : QSize(0, 0); }

protected:
    void showEvent(QShowEvent* event) override
    {
        if (!shown_) {
            // The flag has to be set before updateGeometry(), because the layouts ask for the
            // hints again after it and must then get the real ones.
            shown_ = true;
            updateGeometry();
        }
        QWidget::showEvent(event);
    }

private:
    // Set at the first show and not cleared when the page is hidden again, so a page once visited
    // goes on counting in the tab widget's size.
    bool shown_ = false;
};

} // namespace

// Each page builder fills the control members of its tab and returns a page without a parent;
// addTab then takes it over. The members are null until this has run, so anything that touches a
// control must come later. The order of the addTab calls is the order of the tabs.
void TForm88::buildControls()
{
    setObjectName(QStringLiteral("Form88"));
    setWindowTitle(QStringLiteral("QUILLET"));
    // CustomizeWindowHint switches off the default title bar, so just the parts listed here
    // appear. The maximise button is left out of the list.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The starting size only. WindowValue has Left and Top but no width or height, so the size is
    // not among the stored settings.
    resize(599, 298);

    PageControl1 = named(new QTabWidget, "PageControl1");
    TabSheet3 = named(buildPartsListTab(), "TabSheet3");
    TabSheet1 = named(buildPasteAreaTab(), "TabSheet1");
    TabSheet2 = named(buildWorkAreaTab(), "TabSheet2");
    PageControl1->addTab(TabSheet3, QStringLiteral("部品リスト"));
    PageControl1->addTab(TabSheet1, QStringLiteral("ペーストエリア"));
    PageControl1->addTab(TabSheet2, QStringLiteral("作業エリア"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);

    buildActions();
}

QWidget* TForm88::buildPartsListTab()
{
    // A plain widget, unlike the other two pages: QTabWidget makes the first page added the
    // current one, so this page's size is needed from the start.
    auto* page = new QWidget;

    ComboBox1 = named(new QComboBox, "ComboBox1");
    ComboBox1->setEditable(true);
    // Text typed into the box and confirmed with Enter is not added to its list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setMinimumContentsLength(12);
    // The width follows the 12 characters set above, not the longest entry, so a long file name in
    // the list cannot widen the row.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setAccessibleName(QStringLiteral("部品リストのファイル"));

    SpeedButton7 = speedButton("SpeedButton7", QStringLiteral("CAD"), QStringLiteral("ターゲット CAD を変更"));
    Edit6 = labelledEdit<InputMethodOffEdit>(Label5, "Label5", QStringLiteral("基点オフセット"), "Edit6",
                                             QStringLiteral("2.5,-2.6"));
    Edit5 = labelledEdit<InputMethodOffEdit>(Label4, "Label4", QStringLiteral("CAD X 増分"), "Edit5",
                                             QStringLiteral("45,75,25"));
    Label7 = named(new QLabel(QStringLiteral("セルのマウス右クリックで文字をコピー")), "Label7");
    for (QLineEdit* e : {Edit6, Edit5})
        e->setMaximumWidth(70);

    Label2 = named(new QLabel(QStringLiteral("スペース区切り AND 検索")), "Label2");
    Edit3 = named(new QLineEdit, "Edit3");
    Edit3->setPlaceholderText(QStringLiteral("検索文字"));
    Edit3->setMinimumWidth(60);
    Edit3->setFont(gothicFont(13));
    Label2->setBuddy(Edit3);
    Edit3->setAccessibleName(QStringLiteral("検索文字"));
    CheckBox3 = named(new QCheckBox(QStringLiteral("行選択")), "CheckBox3");
    Edit4 = labelledEdit<InputMethodOffEdit>(Label3, "Label3", QStringLiteral("カラム取り出し順"), "Edit4",
                                             QStringLiteral("2,3,4"));
    Edit4->setMaximumWidth(90);
    Edit8 = named(new QLineEdit, "Edit8");
    Edit8->setMaximumWidth(110);
    // Label7 stands in the top row and Edit8 in the second, so they are tied together by hand.
    // Taking the name from the label keeps the two texts equal; Label7 must therefore be created
    // first.
    Edit8->setAccessibleName(Label7->text());
    Label7->setBuddy(Edit8);

    SpeedButton11 = speedButton("SpeedButton11", QStringLiteral("PLINE->TEXT"));
    Edit7 =
        labelledEdit<InputMethodOffEdit>(Label6, "Label6", QStringLiteral("文字高さ"), "Edit7", QStringLiteral("3.0"));
    Edit7->setAlignment(Qt::AlignCenter);
    Edit7->setToolTip(QStringLiteral("新規作成時の文字高さ(DIMSCALE倍される)"));
    Edit7->setMaximumWidth(50);
    SpeedButton9 = speedButton("SpeedButton9", QStringLiteral("1セル 置き換え"),
                               QStringLiteral("選択した属性、または TEXT の文字列を置き換え"));
    // Ideographic spaces pad the captions to equal length. After "1セル", "置き換え" has four full-width
    // characters, "コピー" three plus one space, and "作成" two plus two, so the centred captions of
    // the three buttons begin at the same place.
    SpeedButton10 = speedButton("SpeedButton10", QStringLiteral("1セル コピー\u3000"),
                                QStringLiteral("参照用 TEXT をコピーして、コピー後の TEXT を置き換え"));
    SpeedButton12 = speedButton("SpeedButton12", QStringLiteral("1セル 作成\u3000\u3000"),
                                QStringLiteral("文字位置、文字高さを指定して、新規に TEXT を作成"));

    StringGrid1 = named(new PartsGrid, "StringGrid1");
    StringGrid1->setAccessibleName(QStringLiteral("部品リスト"));

    // Rows left of the right-hand column; controls of the other mode stand in the same place.
    auto* topRow = row({ComboBox1, SpeedButton7});
    // This place and the one in the second row belong together: row-select mode has Label5 to
    // Edit5 here and Label3 with Edit4 below, cell mode has Label7 here and Edit8 below.
    topRow->addLayout(sharedPlace({Label5, Edit6, Label4, Edit5}, {Label7}));
    topRow->addStretch(1);
    auto* secondRow = row({Label2, Edit3, CheckBox3});
    // The search box takes the spare width of this row, where the top row leaves it empty at the
    // right.
    secondRow->setStretchFactor(Edit3, 1);
    secondRow->addLayout(sharedPlace({Label3, Edit4}, {Edit8}));

    auto* rightColumn = new QVBoxLayout;
    rightColumn->setSpacing(3);
    // A tool button normally keeps to the width of its text; expanding makes all four as wide as
    // the column.
    for (QToolButton* b : {SpeedButton11, SpeedButton9, SpeedButton10, SpeedButton12})
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rightColumn->addWidget(SpeedButton11);
    rightColumn->addLayout(row({Label6, Edit7}));
    rightColumn->addWidget(SpeedButton9);
    rightColumn->addWidget(SpeedButton10);
    rightColumn->addWidget(SpeedButton12);
    rightColumn->addStretch(1);

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    grid->addLayout(topRow, 0, 0);
    grid->addLayout(secondRow, 1, 0);
    grid->addWidget(StringGrid1, 2, 0);
    // Column 1 spans all three rows, so the buttons stand beside both control rows and the parts
    // grid.
    grid->addLayout(rightColumn, 0, 1, 3, 1);
    // Spare width goes to column 0 and spare height to row 2; the cell where they meet is the
    // parts grid, which therefore grows with the window.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget* TForm88::buildPasteAreaTab()
{
    auto* page = new PageSizedWhenShown;
    SpeedButton3 =
        speedButton("SpeedButton3", QStringLiteral("スペース削除"), QStringLiteral("先頭の半角スペース、空白行を削除"));
    // The keys in this caption and the next are plain text. The shortcuts themselves are set in
    // buildActions(), so a change of key has to be made in both places.
    SpeedButton5 = speedButton("SpeedButton5", QStringLiteral("検索 (F3)"), QStringLiteral("部分一致で検索"));
    SpeedButton6 = speedButton("SpeedButton6", QStringLiteral("置換 (Ctrl+R)"), QStringLiteral("全文置換"));
    SynEdit1 = named(new TextEditor, "SynEdit1");
    SynEdit1->setAccessibleName(QStringLiteral("ペーストエリア"));

    auto* buttons = row({SpeedButton3, SpeedButton5, SpeedButton6});
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(buttons);
    // The stretch of 1 gives the editor all the height that the button row does not need.
    layout->addWidget(SynEdit1, 1);
    return page;
}

QWidget* TForm88::buildWorkAreaTab()
{
    auto* page = new PageSizedWhenShown;

    Edit1 = named(new QLineEdit, "Edit1");
    Edit1->setPlaceholderText(QStringLiteral("部分一致抽出"));
    Edit1->setAccessibleName(QStringLiteral("部分一致抽出"));
    Edit1->setMaximumWidth(80);
    whiteOnBlack(Edit1);
    SpeedButton1 = speedButton("SpeedButton1", QStringLiteral("抽出"), QStringLiteral("部分一致で抽出"));
    SpeedButton2 = speedButton("SpeedButton2", QStringLiteral("ソート"), QStringLiteral("文字コード順でソート"));
    CheckBox1 = named(new QCheckBox(QStringLiteral("LINE / POLYLINE->TEXT")), "CheckBox1");
    CheckBox1->setToolTip(QStringLiteral("*POLYLINE の矩形範囲に TEXT を作成"));
    CheckBox2 = named(new QCheckBox(QStringLiteral("実行時最小化しない")), "CheckBox2");
    // The caption is a negative, "do not minimise while running", so the ticked box means that the
    // window stays up.
    CheckBox2->setChecked(true);
    SpeedButton4 = speedButton("SpeedButton4", QStringLiteral("全行 PASTE"),
                               QStringLiteral("１行目から順に文字列を選択した属性、TEXT、または PLINE に流し込み"));
    SpeedButton8 = speedButton("SpeedButton8", QStringLiteral("1行 PASTE"),
                               QStringLiteral("現在行の文字列を選択した属性、TEXT、または PLINE に流し込み"));

    Label1 = named(new QLabel(QStringLiteral("lABEL1")), "Label1");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Edit2 keeps its left edge while the label's text needs no more than this width.
    Label1->setMinimumWidth(40);
    Edit2 = named(new QLineEdit, "Edit2");
    Edit2->setPlaceholderText(QStringLiteral("CAD へ流し込む文字"));
    Edit2->setAccessibleName(QStringLiteral("CAD へ流し込む文字"));
    QFont editFont = gothicFont(15);
    editFont.setBold(true);
    Edit2->setFont(editFont);
    whiteOnBlack(Edit2);
    Label1->setBuddy(Edit2);

    SynEdit2 = named(new TextEditor, "SynEdit2");
    SynEdit2->setTabInsertsTab(true);
    SynEdit2->setHighlightCurrentLine(true);
    SynEdit2->setAccessibleName(QStringLiteral("作業エリア"));

    Panel1 = named(new QFrame, "Panel1");
    Button1 = named(new QPushButton(QStringLiteral("１行作成")), "Button1");
    Edit9 = labelledEdit(Label8, "Label8", QStringLiteral("文字高さ"), "Edit9", QStringLiteral("3.0"));
    Label10 = named(new QLabel(QStringLiteral("x DIMSCALE")), "Label10");
    // The design text; the settings file (default 0.3) replaces it at every start.
    Edit10 = labelledEdit(Label9, "Label9", QStringLiteral("文字幅"), "Edit10", QStringLiteral("0.8"));
    // These two are ordinary edit boxes, not the InputMethodOffEdit of the parts-list tab, so they
    // get the Latin preference as a hint.
    for (QLineEdit* e : {Edit9, Edit10}) {
        preferLatin(e);
        e->setMaximumWidth(45);
    }
    RadioGroup1 = named(new QGroupBox(QStringLiteral("文字基点")), "RadioGroup1");
    RadioButton1 = named(new QRadioButton(QStringLiteral("ML 中左")), "RadioButton1");
    RadioButton2 = named(new QRadioButton(QStringLiteral("MC 中中")), "RadioButton2");
    RadioButton3 = named(new QRadioButton(QStringLiteral("MR 中右")), "RadioButton3");
    RadioButton1->setChecked(true);
    // Adding the buttons to this layout makes them children of the group box. Radio buttons
    // exclude each other among the children of one parent, so ticking one clears the others
    // without a button group.
    auto* radios = new QVBoxLayout(RadioGroup1);
    radios->setContentsMargins(6, 2, 6, 2);
    radios->setSpacing(0);
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3})
        radios->addWidget(r);

    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(3, 0, 0, 0);
    panel->setSpacing(3);
    panel->addWidget(Button1);
    auto* heightRow = row({Label8, Edit9, Label10});
    heightRow->addStretch(1);
    panel->addLayout(heightRow);
    auto* widthRow = row({Label9, Edit10});
    widthRow->addStretch(1);
    panel->addLayout(widthRow);
    panel->addWidget(RadioGroup1);
    panel->addStretch(1);
    // The panel keeps the width its contents ask for, and widening the window widens the editor
    // beside it.
    Panel1->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    auto* topRow = row({Edit1, SpeedButton1, SpeedButton2, CheckBox1, CheckBox2});
    // The stretch parts the row: extraction and options at the left, the two PASTE buttons at the
    // right edge.
    topRow->addStretch(1);
    topRow->addWidget(SpeedButton4);
    topRow->addWidget(SpeedButton8);
    auto* lineRow = row({Label1, Edit2});
    lineRow->setStretchFactor(Edit2, 1);
    auto* editorRow = row({SynEdit2, Panel1});
    editorRow->setStretchFactor(SynEdit2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addLayout(topRow);
    layout->addLayout(lineRow);
    layout->addLayout(editorRow, 1);
    return page;
}

// Creates the search actions with their keys only; what they trigger is not connected here.
void TForm88::buildActions()
{
    auto action = [this](const char* name, const QKeySequence& key) {
        auto* a = named(new QAction(this), name);
        a->setShortcut(key);
        // The keys work wherever the focus is in this window, also while another tab than the
        // paste area is showing.
        a->setShortcutContext(Qt::WindowShortcut);
        // Being the action's parent is not enough: a shortcut fires only for an action that has
        // been added to a widget.
        addAction(a);
        return a;
    };
    SearchExecute = action("SearchExecute", QKeySequence(Qt::CTRL | Qt::Key_F));
    SearchNextExecute = action("SearchNextExecute", QKeySequence(Qt::Key_F3));
    SearchPrevExecute = action("SearchPrevExecute", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    SearchReplaceExecute = action("SearchReplaceExecute", QKeySequence(Qt::CTRL | Qt::Key_R));
}

} // namespace ordanex
