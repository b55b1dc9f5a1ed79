#include "app/ORDANEXUnit.h"

#include "app/profile/ProfileFile.h"
#include "cad/ui/TaregetCADUnit.h"
#include "cad/ui/TargetCadList.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "common/Numbers.h"
#include "common/TextFile.h"
#include "common/TextUtil.h"
#include "editor/PasteArea.h"
#include "editor/PasteAreaSearch.h"
#include "editor/QUILLETKensaku.h"
#include "editor/TextEditor.h"
#include "partslist/GridTexts.h"
#include "partslist/PartsGrid.h"
#include "partslist/PickUpOrder.h"
#include "partslist/operations/ReferenceCopy.h"
#include "partslist/operations/ReplaceTexts.h"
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
#include <QScopeGuard>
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
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* child = layout->itemAt(i)->layout())
            invalidateLayouts(child);
    layout->invalidate();
}

} // namespace

TForm88::TForm88(const AppFolder& appFolder, CadServices cad, QWidget* parent)
    : QWidget(parent), appFolder_(appFolder), connection_(cad.host, cad.windows, [](const std::u16string& text) {
          messages::showMessage(QString::fromStdU16String(text));
      })
{
    buildControls();
    connectHandlers();
    FormCreate();
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
    // The search dialog comes after the window's edit boxes: a drop on its boxes stays there.
    search_ = new PasteAreaSearch(this, SynEdit1, new TkensakuForm(this), this);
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
    auto on = [this](auto* sender, auto signal, void (TForm88::*handler)()) {
        connect(sender, signal, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(ComboBox1, &QComboBox::editTextChanged, &TForm88::ComboBox1Change);
    on(Edit3, &QLineEdit::textChanged, &TForm88::Edit3Change);
    on(CheckBox3, &QCheckBox::toggled, &TForm88::CheckBox3Click);
    on(Edit2, &QLineEdit::textChanged, &TForm88::Edit2Change);
    on(StringGrid1, &PartsGrid::cellClicked, &TForm88::StringGrid1Click);
    connect(StringGrid1, &PartsGrid::cellTextCopied, Edit8, &QLineEdit::setText);
    on(SpeedButton9, &QToolButton::clicked, &TForm88::SpeedButton9Click);
    on(SpeedButton10, &QToolButton::clicked, &TForm88::SpeedButton10Click);
    on(SpeedButton7, &QToolButton::clicked, &TForm88::SpeedButton7Click);
    on(SpeedButton11, &QToolButton::clicked, &TForm88::SpeedButton11Click);
    on(SpeedButton12, &QToolButton::clicked, &TForm88::SpeedButton12Click);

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

    guarded([this] { LoadSettings(); });
    guarded([this] { CheckBox3Click(); });
    guarded([this] { Edit2Change(); });

    guarded([this] { ApplyTargetCaption(); });

    QStringList names;
    ListFilesByMask(appFolder_.folder, QStringLiteral("*.csv"), names);
    sortWithoutCase(names);
    if (!names.isEmpty()) {
        qsizetype chosen = 0;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i].compare(rememberedFileName_, Qt::CaseInsensitive) == 0) {
                chosen = i;
                break;
            }
        }
        {
            const QSignalBlocker quiet(ComboBox1);
            ComboBox1->addItems(names);
            ComboBox1->setCurrentIndex(int(chosen));
        }
        // Read before the window shows, so that it opens complete; a list too large to wait for
        // loads on the grid's thread once the window is up.
        guarded([this] {
            const QString path = appFolder_.folder + QLatin1Char('/') + ComboBox1->currentText();
            if (PartsGrid::loadsAfterStartUp(path))
                QTimer::singleShot(0, this, [this] { guarded([this] { ComboBox1Change(); }); });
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
    pageSwitchFromCode_ = true;
    PageControl1->setCurrentWidget(page);
    pageSwitchFromCode_ = false;
}

// ---- Settings -------------------------------------------------------------------------------

void TForm88::LoadSettings()
{
    const ProfileFile ini(appFolder_.settingsFilePath());

    // A value is stored when two different defaults read the same.
    auto storedInteger = [&ini](const QString& section, const QString& key) -> std::optional<int> {
        const int value = ini.readInteger(section, key, 0);
        if (value != ini.readInteger(section, key, 1))
            return std::nullopt;
        return value;
    };
    QList<QRect> availableAreas;
    for (const QScreen* screen : QGuiApplication::screens())
        availableAreas << screen->availableGeometry();
    placement_ = placeWindow(storedInteger(QStringLiteral("Form"), QStringLiteral("Left")),
                             storedInteger(QStringLiteral("Form"), QStringLiteral("Top")), frameGeometry().size(),
                             QGuiApplication::primaryScreen()->geometry(), availableAreas);
    move(placement_.position);

    setCurrentProgId(ini.readString(QStringLiteral("Target"), QStringLiteral("ProgID"),
                                    QString::fromUtf16(cad::DefaultProgID.data(), cad::DefaultProgID.size())));
    CheckBox1->setChecked(ini.readBool(QStringLiteral("Check1"), QStringLiteral("PLINE"), false));
    CheckBox3->setChecked(ini.readBool(QStringLiteral("Check3"), QStringLiteral("RowSelect"), false));
    rememberedFileName_ = ini.readString(QStringLiteral("Ordanex"), QStringLiteral("FileName"), QString());
    Edit4->setText(ini.readString(QStringLiteral("Col"), QStringLiteral("PickUp"), QString()));
    Edit5->setText(ini.readString(QStringLiteral("Cad"), QStringLiteral("Width"), QString()));
    Edit6->setText(ini.readString(QStringLiteral("Base"), QStringLiteral("Offset"), QString()));
    Edit9->setText(ini.readString(QStringLiteral("Text"), QStringLiteral("Height"), QStringLiteral("3.0")));
    Edit10->setText(ini.readString(QStringLiteral("Text"), QStringLiteral("Width"), QStringLiteral("0.3")));
    applyJustification(ini.readBool(QStringLiteral("Text"), QStringLiteral("BaseML"), true),
                       ini.readBool(QStringLiteral("Text"), QStringLiteral("BaseMC"), false),
                       ini.readBool(QStringLiteral("Text"), QStringLiteral("BaseMR"), false));
    CheckBox2->setChecked(ini.readBool(QStringLiteral("Form"), QStringLiteral("Minimized"), true));
    // The defaults are in place; the operator still learns that the file was not read, and
    // the file itself is left alone at exit.
    if (!ini.readError().isEmpty())
        throw ordanex::Error(ini.readError());
}

// The three buttons exclude each other: selecting one clears the others, clearing one touches
// only that one, so the last true value wins and three false values leave none selected.
void TForm88::applyJustification(bool middleLeft, bool middleCentre, bool middleRight)
{
    const std::pair<QRadioButton*, bool> values[] = {
        {RadioButton1, middleLeft}, {RadioButton2, middleCentre}, {RadioButton3, middleRight}};
    for (const auto& [button, value] : values)
        button->setAutoExclusive(false);
    for (const auto& [button, value] : values) {
        if (value)
            for (const auto& [other, unused] : values)
                other->setChecked(other == button);
        else
            button->setChecked(false);
    }
    for (const auto& [button, value] : values)
        button->setAutoExclusive(true);
}

void TForm88::SaveSettings()
{
    ProfileFile ini(appFolder_.settingsFilePath());
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Left"), x());
    ini.writeInteger(QStringLiteral("Form"), QStringLiteral("Top"), y());
    ini.writeString(QStringLiteral("Target"), QStringLiteral("ProgID"), currentProgId());
    ini.writeBool(QStringLiteral("Check1"), QStringLiteral("PLINE"), CheckBox1->isChecked());
    ini.writeBool(QStringLiteral("Check3"), QStringLiteral("RowSelect"), CheckBox3->isChecked());
    ini.writeString(QStringLiteral("Ordanex"), QStringLiteral("FileName"), ComboBox1->currentText());
    ini.writeString(QStringLiteral("Col"), QStringLiteral("PickUp"), Edit4->text());
    ini.writeString(QStringLiteral("Cad"), QStringLiteral("Width"), Edit5->text());
    ini.writeString(QStringLiteral("Base"), QStringLiteral("Offset"), Edit6->text());
    ini.writeString(QStringLiteral("Text"), QStringLiteral("Height"), Edit9->text());
    ini.writeString(QStringLiteral("Text"), QStringLiteral("Width"), Edit10->text());
    ini.writeBool(QStringLiteral("Text"), QStringLiteral("BaseML"), RadioButton1->isChecked());
    ini.writeBool(QStringLiteral("Text"), QStringLiteral("BaseMC"), RadioButton2->isChecked());
    ini.writeBool(QStringLiteral("Text"), QStringLiteral("BaseMR"), RadioButton3->isChecked());
    ini.writeBool(QStringLiteral("Form"), QStringLiteral("Minimized"), CheckBox2->isChecked());
}

void TForm88::ApplyTargetCaption()
{
    const auto list = readTargetList(targetListPath());
    if (!list)
        return;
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
    ComboBox1Change();
}

void TForm88::PageControl1Change()
{
    if (PageControl1->currentWidget() == TabSheet2)
        SpeedButton1Click();
}

void TForm88::CheckBox3Click()
{
    const bool rowSelect = CheckBox3->isChecked();
    StringGrid1->setRowSelectMode(rowSelect);
    SpeedButton9->setText(rowSelect ? QStringLiteral("1行 置き換え") : QStringLiteral("1セル 置き換え"));
    SpeedButton10->setText(rowSelect ? QStringLiteral("1行 参照コピー") : QStringLiteral("1セル 参照コピー"));
    SpeedButton12->setText(rowSelect ? QStringLiteral("1行 作成\u3000\u3000")
                                     : QStringLiteral("1セル 作成\u3000\u3000"));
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
    const bool hasText = currentLineCanBePoured(Edit2->text());
    SpeedButton4->setEnabled(hasText);
    SpeedButton8->setEnabled(hasText);
    Button1->setEnabled(hasText);
}

void TForm88::StringGrid1Click()
{
    Edit8->clear();
}

QString TForm88::ChosenCellText()
{
    StringGrid1->commitOpenEditor();
    return ordanex::ChosenCellText(*StringGrid1);
}

QStringList TForm88::RowTexts()
{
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
    messages::showMessage(QString::fromUtf16(text.data(), text.size()));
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
    if (!CheckBox3->isChecked()) {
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
    if (!TargetCADForm)
        TargetCADForm = new TTargetCADForm(targetListPath(), connection_, this);
    TTargetCADForm& form = *TargetCADForm;
    setStaysOnTop(this, false);
    setStaysOnTop(&form, true);
    QCoreApplication::processEvents();
    const auto backToLayers = qScopeGuard([&] {
        setStaysOnTop(&form, false);
        setStaysOnTop(this, true);
        QCoreApplication::processEvents();
    });
    form.exec(); // what the dialog changed has already taken effect
}

// ---- New texts ------------------------------------------------------------------------------

void TForm88::SpeedButton11Click()
{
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
    textcreate::RowTextsPlan plan;
    const auto gather = [&] {
        const BaseOffset offset = baseOffset(Edit6->text());
        plan.offsetX = offset.x;
        plan.offsetY = offset.y;
        plan.texts = toCad(RowTexts());
        for (const int w : RowColumnWidths(*StringGrid1, Edit4->text()))
            plan.steps.columnWidths.push_back(w);
        plan.steps.rowHeight = StringGrid1->DefaultRowHeight();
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
    if (paths.isEmpty())
        return;
    showPageFromCode(TabSheet1);
    loadPasteFile(*SynEdit1, paths.first());
}

void TForm88::dragEnterEvent(QDragEnterEvent* event)
{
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
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

} // namespace

bool TForm88::eventFilter(QObject* watched, QEvent* event)
{
    // A file manager's drag also carries the paths as text, which an edit box would type in.
    // Ignored here, the drag goes on to the window, which loads the file.
    const QEvent::Type type = event->type();
    if ((type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
        && carriesLocalFiles(static_cast<QDropEvent*>(event)->mimeData())) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Start position -------------------------------------------------------------------------

void TForm88::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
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
    const WindowPlacement placement = std::exchange(placement_, WindowPlacement{});
    move(centredAgain(placement, pos(), frameGeometry().size(), QGuiApplication::primaryScreen()->geometry()));
}

// ---- Work area ------------------------------------------------------------------------------

void TForm88::SpeedButton1Click()
{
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
    sortWorkArea(*SynEdit2);
}

void TForm88::SynEdit2Click()
{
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
            text = trimmed(Edit2->text()).toStdU16String();
            return !text.empty();
        },
        [&](cad::CadDocument& document) {
            const std::int32_t alignment = RadioButton1->isChecked() ? textcreate::MiddleLeft
                : RadioButton2->isChecked()                          ? textcreate::MiddleCentre
                                                                     : textcreate::MiddleRight;
            textcreate::createTextAtPoint(document, text, parseNumberOr(Edit9->text(), 3.0),
                                          parseNumberOr(Edit10->text(), 0.8), alignment);
        });
}

void TForm88::SpeedButton8Click()
{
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
    frame_.run(
        cad::CadOperation::PourAllLines, minimizeWindow(), [&] { return currentLineCanBePoured(Edit2->text()); },
        [&](cad::CadDocument& document) { work::pourAllLines(document, area); });
}

} // namespace ordanex
