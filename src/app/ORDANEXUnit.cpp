/*
 * Drives the main window and ties its controls to the parts list, the paste area, the work area
 * and the drawing operations. Handlers run through guarded, and those that act on the parts list
 * also wait until a running load has ended. Text reaches a drawing either from the grid's cells or
 * from the paste area through the work area into Edit2. Each drawing handler hands frame_.run one
 * step that gathers the input and one that works on the document. One table of settings serves
 * both loading at the start and saving at the end.
 */
#include "app/ORDANEXUnit.h"

#include "cad/targets/TargetCadList.h"
#include "cad/ui/TaregetCADUnit.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "common/WindowLayers.h"
#include "editor/PasteArea.h"
#include "editor/PasteAreaSearch.h"
#include "editor/QUILLETKensaku.h"
#include "editor/TextEditor.h"
#include "partslist/GridTexts.h"
#include "partslist/PartsGrid.h"
#include "partslist/PickUpOrder.h"
#include "partslist/operations/ReferenceCopy.h"
#include "partslist/operations/ReplaceTexts.h"
#include "profile/ProfileFile.h"
#include "textcreate/NewTexts.h"
#include "textcreate/PolylineToText.h"
#include "textcreate/RowInputs.h"
#include "work/WorkArea.h"
#include "work/WorkAreaPour.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace ordanex {

namespace {

// Widgets hidden before their window was ever shown do not tell their layouts themselves.
void invalidateLayouts(QLayout* layout)
{
    // Goes down into nested layouts first and marks the outer one last. Items that hold a widget
    // or a spacer return no layout and are passed over.
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* child = layout->itemAt(i)->layout())
            invalidateLayouts(child);
    layout->invalidate();
}

} // namespace

// The order of the steps matters. The controls must exist before they are connected, and the
// handlers are connected before FormCreate, so a setting that changes a control already runs its
// handler. The target dialog comes after FormCreate because it works with connection_, whose
// program id the settings have filled by then.
TForm88::TForm88(const AppFolder& appFolder, CadServices cad, QWidget* parent)
    : QWidget(parent), appFolder_(appFolder), connection_(cad.locator, cad.windows, [](const std::u16string& text) {
          messages::showMessage(QStringView(text).toString());
      })
{
    buildControls();
    connectHandlers();
    FormCreate();
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    // The search dialog comes after the window's edit boxes: a drop on its boxes stays there.
    search_ = new PasteAreaSearch(this, SynEdit1, new TkensakuForm(this), this);
    TargetCADForm = new TTargetCADForm(targetListPath(), connection_, this);
#if QT_CONFIG(sessionmanager)
    // A desktop session that ends (log-off, shut-down) may end the process before the event
    // loop returns: the settings are written when the session manager asks as well.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this] { guarded([this] { SaveSettings(); }); });
    connect(qGuiApp, &QGuiApplication::saveStateRequest, this, [this] { guarded([this] { SaveSettings(); }); });
#endif
}

TForm88::~TForm88() = default;

void TForm88::connectHandlers()
{
    // Connects signals with different arguments to handlers that take none: the lambda has no
    // parameters, so Qt drops whatever the signal carries.
    auto on = [this](auto* sender, auto signal, void (TForm88::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(ComboBox1, &QComboBox::editTextChanged, &TForm88::ComboBox1Change);
    on(Edit3, &QLineEdit::textChanged, &TForm88::Edit3Change);
    on(CheckBox3, &QCheckBox::toggled, &TForm88::CheckBox3Click);
    on(Edit2, &QLineEdit::textChanged, &TForm88::Edit2Change);
    on(StringGrid1, &PartsGrid::cellClicked, &TForm88::StringGrid1Click);
    connect(StringGrid1, &PartsGrid::cellTextCopied, Edit8, &QLineEdit::setText);
    // The operations on the parts list: one started while a list loads acts on the list it brings.
    auto onList = [this](QToolButton* button, void (TForm88::*handler)()) {
        // The call to guarded sits inside the callback and not around afterLoad, since the
        // callback may run after this slot has returned.
        connect(button, &QToolButton::clicked, this,
                [this, handler] { StringGrid1->afterLoad([this, handler] { guarded([&] { (this->*handler)(); }); }); });
    };
    onList(SpeedButton9, &TForm88::SpeedButton9Click);
    onList(SpeedButton10, &TForm88::SpeedButton10Click);
    on(SpeedButton7, &QToolButton::clicked, &TForm88::SpeedButton7Click);
    onList(SpeedButton11, &TForm88::SpeedButton11Click);
    onList(SpeedButton12, &TForm88::SpeedButton12Click);

    on(SpeedButton3, &QToolButton::clicked, &TForm88::SpeedButton3Click);
    on(SpeedButton5, &QToolButton::clicked, &TForm88::SpeedButton5Click);
    on(SpeedButton6, &QToolButton::clicked, &TForm88::SpeedButton6Click);
    on(SearchExecute, &QAction::triggered, &TForm88::SearchExecuteExecute);
    on(SearchReplaceExecute, &QAction::triggered, &TForm88::SearchReplaceExecuteExecute);
    on(SearchNextExecute, &QAction::triggered, &TForm88::SearchNextExecuteExecute);
    on(SearchPrevExecute, &QAction::triggered, &TForm88::SearchPrevExecuteExecute);

    on(SpeedButton1, &QToolButton::clicked, &TForm88::SpeedButton1Click);
    on(Edit1, &QLineEdit::textChanged, &TForm88::Edit1Change);
    on(SpeedButton2, &QToolButton::clicked, &TForm88::SpeedButton2Click);
    on(SynEdit2, &TextEditor::clicked, &TForm88::SynEdit2Click);
    on(SynEdit2, &TextEditor::keyReleased, &TForm88::SynEdit2KeyUp);
    on(Button1, &QPushButton::clicked, &TForm88::Button1Click);
    on(SpeedButton8, &QToolButton::clicked, &TForm88::SpeedButton8Click);
    on(SpeedButton4, &QToolButton::clicked, &TForm88::SpeedButton4Click);
    // Only a page change made by the operator runs the handler; showPageFromCode raises the flag
    // for its own changes.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!pageSwitchFromCode_)
            guarded([this] { PageControl1Change(); });
    });
}

void TForm88::FormCreate()
{
    showPageFromCode(TabSheet3);
    connection_.CurrentProgID = cad::DefaultProgID;
    Label1->setText(QString());
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // Each step has its own guarded, so one that fails does not keep the next from running.
    // LoadSettings may throw after it has filled the controls. CheckBox3Click and Edit2Change are
    // called outright because Qt sends no change signal when a control already has the value it is
    // given.
    guarded([this] { LoadSettings(); });
    guarded([this] { CheckBox3Click(); });
    guarded([this] { Edit2Change(); });

    // Needs the program id that LoadSettings has just put in place.
    guarded([this] { ApplyTargetCaption(); });

    QStringList names;
    ListFilesByMask(appFolder_.folder, QStringLiteral("*.csv"), names);
    sortWithoutCase(names);
    if (!names.isEmpty()) {
        // Falls back to the first name in sorted order when the remembered file is no longer in
        // the folder. With a.csv, B.csv and c.csv, a remembered "b.CSV" chooses index 1, and
        // "x.csv" chooses 0.
        qsizetype chosen = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(rememberedFileName_, Qt::CaseInsensitive) == 0) {
                chosen = i;
                break;
            }
        }
        {
            // Filling the box would send editTextChanged and start a load through ComboBox1Change.
            // The signals are held back so that the file is read once, by the code below.
            const QSignalBlocker quiet(ComboBox1);
            ComboBox1->addItems(names);
            ComboBox1->setCurrentIndex(int(chosen));
        }
        // Read before the window shows, so that it opens complete; a list too large to wait for
        // loads on the grid's thread once the window is up.
        guarded([this] {
            const QString path = appFolder_.folder + QLatin1Char('/') + ComboBox1->currentText();
            if (PartsGrid::loadsAfterStartUp(path))
                StringGrid1->reloadFileOnceShown(path, Edit3->text());
            else
                StringGrid1->loadFile(path, Edit3->text());
        });
    }

    messageFilter_ = cad::TMessageFilter::Create();
    messageFilter_->RegisterFilter();

    setAcceptDrops(true);
}

void TForm88::FormDestroy()
{
    if (!guarded([this] { SaveSettings(); }))
        return; // the message filter stays registered: the process ends right after
    messageFilter_->RevokeFilter();
}

void TForm88::showPageFromCode(QWidget* page)
{
    // Qt sends currentChanged from within setCurrentWidget, so the flag has to be up only for that
    // one call.
    pageSwitchFromCode_ = true;
    PageControl1->setCurrentWidget(page);
    pageSwitchFromCode_ = false;
}

// ---- Settings -------------------------------------------------------------------------------

// The settings file's keys, in the order in which they are read and written, with the control
// (or value of the window) each one is read into and written from. The default is what a
// missing key, or a value that is no number where one is expected, reads as; the window's
// position has none: it is centred on an axis without a stored value.
std::vector<TForm88::StoredSetting> TForm88::storedSettings() const
{
    // Two orders in the table carry meaning. Left must come before Top, because LoadSettings holds
    // the left value until Top arrives and only then places the window. Among BaseML, BaseMC and
    // BaseMR, a later true value overrides an earlier one.
    const QString defaultProgId = QStringView(cad::DefaultProgID).toString();
    // clang-format off
    return {
        {u"Form",    u"Left",      WindowValue::Left,          {}},
        {u"Form",    u"Top",       WindowValue::Top,           {}},
        {u"Target",  u"ProgID",    WindowValue::ProgId,        defaultProgId},
        {u"Check1",  u"PLINE",     CheckBox1,                  false},
        {u"Check3",  u"RowSelect", CheckBox3,                  false},
        {u"Ordanex", u"FileName",  WindowValue::PartsListFile, QString()},
        {u"Col",     u"PickUp",    Edit4,                      QString()},
        {u"Cad",     u"Width",     Edit5,                      QString()},
        {u"Base",    u"Offset",    Edit6,                      QString()},
        {u"Text",    u"Height",    Edit9,                      QStringLiteral("3.0")},
        // Edit10 shows this at a first start. Its design text "0.8" never shows, as the key is
        // always read; 0.8 is what "１行作成" falls back to when the box holds no number.
        {u"Text",    u"Width",     Edit10,                     QStringLiteral("0.3")},
        {u"Text",    u"BaseML",    RadioButton1,               true},
        {u"Text",    u"BaseMC",    RadioButton2,               false},
        {u"Text",    u"BaseMR",    RadioButton3,               false},
        {u"Form",    u"Minimized", CheckBox2,                  true},
    };
    // clang-format on
}

void TForm88::LoadSettings()
{
    const ProfileFile ini(appFolder_.settingsFilePath());
    // Kept from the Left entry until the Top entry, as the window is placed with both at once. It
    // stays empty when no number is stored.
    std::optional<int> left;
    for (const StoredSetting& setting : storedSettings()) {
        const QStringView section(setting.section), key(setting.key);
        if (const auto* edit = std::get_if<QLineEdit*>(&setting.control)) {
            (*edit)->setText(ini.readString(section, key, setting.defaultValue.toString()));
        } else if (const auto* button = std::get_if<QAbstractButton*>(&setting.control)) {
            const bool on = ini.readBool(section, key, setting.defaultValue.toBool());
            // With no stored values the three defaults arrive as true, false, false: RadioButton1
            // is selected, and the two false values clear only their own buttons, so it stays
            // selected.
            if (auto* radio = qobject_cast<QRadioButton*>(*button))
                applyJustification(radio, on);
            else
                (*button)->setChecked(on);
        } else {
            switch (std::get<WindowValue>(setting.control)) {
            case WindowValue::Left:
                left = ini.readIntegerIfPresent(section, key);
                break;
            case WindowValue::Top:
                placeAt(left, ini.readIntegerIfPresent(section, key));
                break;
            case WindowValue::ProgId:
                setCurrentProgId(ini.readString(section, key, setting.defaultValue.toString()));
                break;
            case WindowValue::PartsListFile:
                rememberedFileName_ = ini.readString(section, key, setting.defaultValue.toString());
                break;
            }
        }
    }
    // The defaults are in place; the operator still learns that the file was not read, and
    // the file itself is left alone at exit.
    if (!ini.readError().isEmpty())
        throw ordanex::Error(ini.readError());
}

void TForm88::placeAt(std::optional<int> left, std::optional<int> top)
{
    QList<QRect> availableAreas;
    for (const QScreen* screen : QGuiApplication::screens())
        availableAreas << screen->availableGeometry();
    // The window is not yet framed when the settings are loaded, so its frame size is provisional
    // here. The result is kept in placement_ so that centreFrameWhenKnown can centre again with
    // the real size.
    placement_ =
        placeWindow(left, top, frameGeometry().size(), QGuiApplication::primaryScreen()->geometry(), availableAreas);
    move(placement_.position);
}

// The three buttons exclude each other: selecting one clears the others, clearing one touches
// only that one, so the last true value wins and three false values leave none selected.
void TForm88::applyJustification(QRadioButton* button, bool on)
{
    QRadioButton* const buttons[] = {RadioButton1, RadioButton2, RadioButton3};
    // Qt does not let setChecked(false) clear the selected button of an exclusive group, so the
    // exclusion is off while the values are set and comes back at the end.
    for (QRadioButton* b : buttons)
        b->setAutoExclusive(false);
    if (on) {
        for (QRadioButton* b : buttons)
            b->setChecked(b == button);
    } else {
        button->setChecked(false);
    }
    for (QRadioButton* b : buttons)
        b->setAutoExclusive(true);
}

// May run more than once in a session: when the session manager asks and again from FormDestroy.
// Each run goes through the whole table and takes the values from the controls as they are then.
void TForm88::SaveSettings()
{
    ProfileFile ini(appFolder_.settingsFilePath());
    for (const StoredSetting& setting : storedSettings()) {
        const QStringView section(setting.section), key(setting.key);
        if (const auto* edit = std::get_if<QLineEdit*>(&setting.control)) {
            ini.writeString(section, key, (*edit)->text());
        } else if (const auto* button = std::get_if<QAbstractButton*>(&setting.control)) {
            ini.writeBool(section, key, (*button)->isChecked());
        } else {
            switch (std::get<WindowValue>(setting.control)) {
            case WindowValue::Left:
                // x() and y() include the window's frame, just as move() expects them in placeAt,
                // so the window does not drift by the frame's width from one start to the next.
                ini.writeInteger(section, key, x());
                break;
            case WindowValue::Top:
                ini.writeInteger(section, key, y());
                break;
            case WindowValue::ProgId:
                ini.writeString(section, key, currentProgId());
                break;
            case WindowValue::PartsListFile:
                // Stores what the box shows now, not rememberedFileName_, which keeps the name
                // read at the start. The stored name is what FormCreate looks for among the files
                // next time.
                ini.writeString(section, key, ComboBox1->currentText());
                break;
            }
        }
    }
}

void TForm88::ApplyTargetCaption()
{
    // Without a list file, or without a name for the current id, the window title stays as it is.
    const auto list = readTargetList(targetListPath());
    if (!list)
        return;
    // The views point into the lines of list and copy nothing, so list has to stay alive while
    // they are in use.
    const auto name = targetDisplayName(QList<QStringView>(list->lines.cbegin(), list->lines.cend()), currentProgId());
    if (name)
        setWindowTitle(applicationTitle() + QStringLiteral(" [ ") + *name + QStringLiteral(" ]"));
}

// ---- Handlers -------------------------------------------------------------------------------

void TForm88::ComboBox1Change()
{
    if (ComboBox1->currentText().isEmpty())
        return; // no parts list chosen: nothing to load
    // The box's text names the file as typed, beside the executable. Read on the grid's loader
    // thread: typing into the filter stays responsive while a large list loads.
    StringGrid1->reloadFile(appFolder_.folder + QLatin1Char('/') + ComboBox1->currentText(), Edit3->text());
}

void TForm88::Edit3Change()
{
    // The filter is handed over together with the path when the list is read, so a changed filter
    // means reading the file again.
    ComboBox1Change();
}

void TForm88::PageControl1Change()
{
    // Opening this page fills SynEdit2 anew from SynEdit1, so that it follows text changed on the
    // other page.
    if (PageControl1->currentWidget() == TabSheet2)
        SpeedButton1Click();
}

// Switches the window between working on one cell and on one row. Besides running on each toggle,
// it is called once from FormCreate, which sets captions and visibility even if the stored value
// does not change the box.
void TForm88::CheckBox3Click()
{
    const bool rowSelect = CheckBox3->isChecked();
    StringGrid1->setRowSelectMode(rowSelect);
    struct ModeCaptions {
        QToolButton* button;
        QString cellMode;
        QString rowMode;
    };
    const ModeCaptions captions[] = {
        {SpeedButton9, QStringLiteral("1セル 置き換え"), QStringLiteral("1行 置き換え")},
        {SpeedButton10, QStringLiteral("1セル 参照コピー"), QStringLiteral("1行 参照コピー")},
        {SpeedButton12, QStringLiteral("1セル 作成\u3000\u3000"), QStringLiteral("1行 作成\u3000\u3000")},
    };
    for (const ModeCaptions& c : captions) {
        // As wide as the wider caption: the controls beside the button keep their places.
        int width = 0;
        // Measures by setting each caption in turn. If one needs 110 pixels and the other 90, the
        // button is at least 110 wide in both modes. The caption that fits the mode is set last.
        for (const QString& caption : {c.cellMode, c.rowMode}) {
            c.button->setText(caption);
            width = std::max(width, c.button->sizeHint().width());
        }
        c.button->setMinimumWidth(width);
        c.button->setText(rowSelect ? c.rowMode : c.cellMode);
    }
    // This operation takes the text of a single cell, so it is not offered in row mode.
    SpeedButton11->setEnabled(!rowSelect);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit4, Edit5, Edit6, Label3, Label4, Label5}) {
        w->setVisible(rowSelect);
        w->setEnabled(rowSelect);
    }
    Label7->setVisible(!rowSelect);
    Edit8->setVisible(!rowSelect);
    invalidateLayouts(TabSheet3->layout());
}

void TForm88::Edit2Change()
{
    // The three buttons that draw from Edit2 follow its text. SpeedButton4Click applies the same
    // test again when its operation gathers the input.
    const bool hasText = currentLineCanBePoured(Edit2->text());
    SpeedButton4->setEnabled(hasText);
    SpeedButton8->setEnabled(hasText);
    Button1->setEnabled(hasText);
}

void TForm88::StringGrid1Click()
{
    // Empties the box that cellTextCopied fills, so that the text of an earlier cell does not stay
    // in it.
    Edit8->clear();
}

QString TForm88::ChosenCellText()
{
    // Text still being typed into a cell is not in the grid yet, so the open editor is committed
    // before the cell is read. The qualified name below is needed because the plain one would find
    // this member and not the free function.
    StringGrid1->commitOpenEditor();
    return ordanex::ChosenCellText(*StringGrid1);
}

QStringList TForm88::RowTexts()
{
    // Commits the open editor for the same reason as ChosenCellText. Edit4 holds the pick-up
    // order, which decides the columns that are taken.
    StringGrid1->commitOpenEditor();
    return ordanex::RowTexts(*StringGrid1, Edit4->text());
}

// ---- Drawing operations of the parts list ---------------------------------------------------

namespace {

std::vector<std::u16string> toCad(const QStringList& texts)
{
    std::vector<std::u16string> out;
    out.reserve(std::size_t(texts.size()));
    for (const QString& t : texts)
        out.push_back(t.toStdU16String());
    return out;
}

void showCadMessage(std::u16string_view text)
{
    messages::showMessage(QStringView(text).toString());
}

} // namespace

bool TForm88::minimizeWindow() const
{
    // A tick in "実行時最小化しない" minimises: the box keeps the meaning of its settings key
    // "Minimized", which operators' settings files hold; only its caption reads the other way.
    return CheckBox2->isChecked();
}

void TForm88::runGridOperation(cad::CadOperation cellMode, CellBody cellBody, cad::CadOperation rowMode,
                               RowBody rowBody)
{
    // The two branches differ in what they gather: one text for cellBody, or the row's texts for
    // rowBody, which also receives a way to show messages. An empty result makes the gathering
    // step return false.
    if (!CheckBox3->isChecked()) {
        // Lives outside both steps because the first fills it and the second reads it. They
        // capture it by reference, so both have to be finished when run returns.
        std::u16string text;
        frame_.run(
            cellMode, minimizeWindow(),
            [&] {
                text = ChosenCellText().toStdU16String();
                return !text.empty();
            },
            [&](cad::CadDocument& document) { cellBody(document, text); });
    } else {
        std::vector<std::u16string> texts;
        frame_.run(
            rowMode, minimizeWindow(),
            [&] {
                texts = toCad(RowTexts());
                return !texts.empty();
            },
            [&](cad::CadDocument& document) { rowBody(document, texts, showCadMessage); });
    }
}

void TForm88::SpeedButton9Click()
{
    // Replacing counts as the same operation in both modes, and only the body differs.
    // SpeedButton10Click names a separate operation for each mode.
    runGridOperation(cad::CadOperation::Replace, partslist::replacePickedText, cad::CadOperation::Replace,
                     partslist::replaceSelectedTexts);
}

void TForm88::SpeedButton10Click()
{
    runGridOperation(cad::CadOperation::ReferenceCopyCell, partslist::copyPickedReference,
                     cad::CadOperation::ReferenceCopyRow, partslist::copySelectedReferences);
}

void TForm88::SpeedButton7Click()
{
    execAboveMainWindow(this, *TargetCADForm); // what the dialog changed has already taken effect
}

// ---- New texts ------------------------------------------------------------------------------

void TForm88::SpeedButton11Click()
{
    // The button is disabled in row mode, but a click made while a list loads is carried out after
    // the load, and the mode may have changed by then.
    if (CheckBox3->isChecked())
        return;
    std::u16string text;
    frame_.run(
        cad::CadOperation::PolylineToText, minimizeWindow(),
        [&] {
            text = ChosenCellText().toStdU16String();
            return !text.empty();
        },
        [&](cad::CadDocument& document) { textcreate::polylineToText(document, text); });
}

void TForm88::SpeedButton12Click()
{
    // Read when the drawing step calls it, not at the click. Edit7 is not among the stored
    // settings; 3.0 applies when it holds no number.
    const auto height = [this] { return parseNumberOr(Edit7->text(), 3.0); };
    if (!CheckBox3->isChecked()) {
        std::u16string text;
        frame_.run(
            cad::CadOperation::CellTextsCell, minimizeWindow(),
            [&] {
                text = ChosenCellText().toStdU16String();
                return !text.empty();
            },
            [&](cad::CadDocument& document) { textcreate::createCellText(document, text, height()); });
        return;
    }
    // A fresh plan for each click, because the gathering step appends the column widths to what is
    // already there.
    textcreate::RowTextsPlan plan;
    const auto gather = [&] {
        const BaseOffset offset = baseOffset(Edit6->text());
        plan.offsetX = offset.x;
        plan.offsetY = offset.y;
        plan.texts = toCad(RowTexts());
        // The widths follow the same pick-up order as the texts, so both lists describe the same
        // columns. RowTexts has already committed an open cell editor at this point.
        for (const int w : RowColumnWidths(*StringGrid1, Edit4->text()))
            plan.steps.columnWidths.push_back(w);
        plan.steps.rowHeight = StringGrid1->DefaultRowHeight();
        // The increments typed in Edit5 count only together with a pick-up order. With Edit4
        // empty, the increments stay empty and the plan carries just the column widths and the row
        // height.
        if (!pickUpTokens(Edit4->text()).isEmpty())
            plan.steps.increments = xIncrements(Edit5->text());
        return !plan.texts.empty();
    };
    frame_.run(cad::CadOperation::CellTextsRow, minimizeWindow(), gather,
               [&](cad::CadDocument& document) { textcreate::createRowTexts(document, plan, height()); });
}

// ---- Paste area and search ------------------------------------------------------------------

void TForm88::SpeedButton3Click()
{
    cleanUpSpaces(*SynEdit1);
}

void TForm88::SpeedButton5Click()
{
    search_->RunSearchDialog(false);
}

void TForm88::SpeedButton6Click()
{
    search_->RunSearchDialog(true);
}

void TForm88::SearchExecuteExecute()
{
    search_->RunSearchDialog(false);
}

void TForm88::SearchReplaceExecuteExecute()
{
    search_->RunSearchDialog(true);
}

void TForm88::SearchNextExecuteExecute()
{
    search_->SearchInPasteArea(false, false);
}

void TForm88::SearchPrevExecuteExecute()
{
    search_->SearchInPasteArea(false, true);
}

void TForm88::WMDropFiles(const QStringList& paths)
{
    // A drop that held no local file arrives here as an empty list and leaves the page and the
    // text as they are.
    if (paths.isEmpty())
        return;
    showPageFromCode(TabSheet1);
    // Of several dropped files only the first is loaded.
    loadPasteFile(*SynEdit1, paths.first());
}

void TForm88::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts a drag with any kind of URL. Which of them are local files is sorted out in
    // dropEvent, so a dropped web link is accepted but loads nothing.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm88::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    guarded([&] { WMDropFiles(paths); });
}

namespace {

bool carriesLocalFiles(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return false;
    const QList<QUrl> urls = mime->urls();
    // One local file among the URLs is enough. A drag that holds only web links does not count, so
    // an edit box can still take it as text.
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

bool TForm88::eventFilter(QObject* watched, QEvent* event)
{
    // A file manager's drag also carries the paths as text, which an edit box would type in.
    // Ignored here, the drag goes on to the window, which loads the file.
    const QEvent::Type type = event->type();
    // The type is tested before the cast. Qt derives the enter and move events from QDropEvent, so
    // the cast holds for all three types.
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
        && carriesLocalFiles(static_cast<QDropEvent*>(event)->mimeData())) {
        // Both lines are needed: returning true keeps the edit box from handling the event, and
        // ignoring it makes Qt offer it to the parent widgets.
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Start position -------------------------------------------------------------------------

void TForm88::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // When the window is first shown its frame may not be known yet. The move events that follow
    // give further chances, so moveEvent makes the same call.
    centreFrameWhenKnown();
}

void TForm88::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    centreFrameWhenKnown();
}

void TForm88::centreFrameWhenKnown()
{
    // The frame's size is known only once the window system has framed the shown window.
    if (!(placement_.centreX || placement_.centreY) || !windowHandle() || windowHandle()->frameMargins().isNull())
        return;
    // Cleared before move(), because move() sends a move event that leads back here. It also makes
    // the correction happen once, so that a later move by the operator is left alone.
    const WindowPlacement placement = std::exchange(placement_, WindowPlacement{});
    move(centredAgain(placement, pos(), frameGeometry().size(), QGuiApplication::primaryScreen()->geometry()));
}

// ---- Work area ------------------------------------------------------------------------------

void TForm88::SpeedButton1Click()
{
    // Made at the first extraction and kept afterwards, so that the extractions after it, one for
    // each change in Edit1, work with the same index.
    if (!pasteLineIndex_)
        pasteLineIndex_ = std::make_shared<WorkLineIndex>();
    extractIntoWorkArea(*SynEdit1, Edit1->text(), *SynEdit2, *pasteLineIndex_);
}

void TForm88::Edit1Change()
{
    SpeedButton1Click();
}

void TForm88::SpeedButton2Click()
{
    // Works on SynEdit2 alone. The next extraction fills it again from SynEdit1.
    sortWorkArea(*SynEdit2);
}

void TForm88::SynEdit2Click()
{
    // A click and a released key both end up here, since either can move the caret to another
    // line. When this changes the text of Edit2, Edit2Change runs and switches the buttons.
    takeUpCurrentLine(*SynEdit2, *Edit2, *Label1);
}

void TForm88::SynEdit2KeyUp()
{
    takeUpCurrentLine(*SynEdit2, *Edit2, *Label1);
}

void TForm88::Button1Click()
{
    std::u16string text;
    frame_.run(
        cad::CadOperation::OneLineText, minimizeWindow(),
        [&] {
            // A line of nothing but blanks becomes empty here and makes the gathering step return
            // false.
            text = trimmed(Edit2->text()).toStdU16String();
            return !text.empty();
        },
        [&](cad::CadDocument& document) {
            // The last case also covers no button being selected, which three false values in the
            // settings file can bring about.
            const std::int32_t alignment = RadioButton1->isChecked() ? textcreate::MiddleLeft
                : RadioButton2->isChecked()                          ? textcreate::MiddleCentre
                                                                     : textcreate::MiddleRight;
            // The fallbacks for boxes that hold no number, not the settings' defaults.
            textcreate::createTextAtPoint(document, text, parseNumberOr(Edit9->text(), 3.0),
                                          parseNumberOr(Edit10->text(), 0.8), alignment);
        });
}

void TForm88::SpeedButton8Click()
{
    // Built on references to the controls, so it works on the work area as it stands during the
    // operation. It is declared before run because the drawing step uses it by reference.
    WorkAreaPour area(*SynEdit2, *Edit2, *Label1, *CheckBox1);
    std::u16string text;
    frame_.run(
        cad::CadOperation::PourOneLine, minimizeWindow(),
        [&] {
            text = trimmed(Edit2->text()).toStdU16String();
            return !text.empty();
        },
        [&](cad::CadDocument& document) { work::pourOneLine(document, area, text); });
}

void TForm88::SpeedButton4Click()
{
    WorkAreaPour area(*SynEdit2, *Edit2, *Label1, *CheckBox1);
    // Unlike in SpeedButton8Click, no text is gathered in advance: the first step only tests
    // whether the current line can be poured, and pourAllLines gets its lines through area.
    frame_.run(
        cad::CadOperation::PourAllLines, minimizeWindow(), [&] { return currentLineCanBePoured(Edit2->text()); },
        [&](cad::CadDocument& document) { work::pourAllLines(document, area); });
}

} // namespace ordanex
