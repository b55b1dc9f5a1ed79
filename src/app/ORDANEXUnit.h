#pragma once

#include "app/MainWindowState.h"
#include "app/StartupFiles.h"
#include "app/WindowPlacement.h"
#include "cad/CadConnection.h"
#include "cad/CadFrame.h"
#include "cad/TMessageFilter.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace ordanex {

class PartsGrid;
class PasteAreaSearch;
class ProfileFile;
class TTargetCADForm;
class TextEditor;
class WorkLineIndex;

// What the main window drives the CAD application through: the platform's class registry and
// running objects, and its window system.
struct CadServices {
    cad::ApplicationLocator& locator;
    cad::WindowSystem& windows;
};

// The main window: three tabs holding the parts list, the paste area and the work area.
// Controls, fields and handlers carry the product's documented names (CONTRIBUTING: Names),
// everything else the house style; the handlers stay thin and call the subsystems.
class TForm88 : public QWidget {
    Q_OBJECT

public:
    // Builds the window and runs its creation steps against the files of `appFolder`.
    TForm88(const AppFolder& appFolder, CadServices cad, QWidget* parent = nullptr);
    ~TForm88() override;

    // The steps at exit: the settings are written, then the message filter is revoked.
    void FormDestroy();

private:
    // Controls: others find them by their objectName, which is the member's name.

    // Tabs
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet3 = nullptr; // "部品リスト"
    QWidget* TabSheet1 = nullptr; // "ペーストエリア"
    QWidget* TabSheet2 = nullptr; // "作業エリア"

    // Parts-list tab
    QComboBox* ComboBox1 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    QLabel* Label6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QToolButton* SpeedButton10 = nullptr;
    QToolButton* SpeedButton12 = nullptr;
    PartsGrid* StringGrid1 = nullptr;

    // Paste-area tab
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    TextEditor* SynEdit1 = nullptr;

    // Work-area tab
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    TextEditor* SynEdit2 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QRadioButton* RadioButton3 = nullptr;

    // Window-wide keys of the paste area's search
    QAction* SearchExecute = nullptr;        // Ctrl+F
    QAction* SearchNextExecute = nullptr;    // F3
    QAction* SearchPrevExecute = nullptr;    // Shift+F3
    QAction* SearchReplaceExecute = nullptr; // Ctrl+R

public:
    // CurrentProgID and the pieces of every drawing operation's frame.
    cad::CadConnection& connection() { return connection_; }
    QString currentProgId() const { return QStringView(connection_.CurrentProgID).toString(); }
    void setCurrentProgId(const QString& progId) { connection_.CurrentProgID = progId.toStdU16String(); }

    // Handlers, by the caption of their control.

    // Parts-list tab
    void ComboBox1Change();    // the parts-list file box: loads the chosen file
    void Edit3Change();        // "検索文字" (スペース区切り AND 検索): reloads with the filter
    void PageControl1Change(); // a tab chosen by the operator; "作業エリア" extracts
    void CheckBox3Click();     // "行選択": row-select mode
    void StringGrid1Click();   // a click in the grid empties the copied-cell box
    void SpeedButton9Click();  // "1セル 置き換え" / "1行 置き換え"
    void SpeedButton10Click(); // "1セル 参照コピー" / "1行 参照コピー"
    void SpeedButton11Click(); // "PLINE->TEXT"
    void SpeedButton12Click(); // "1セル 作成" / "1行 作成"
    // "CAD": the target CAD dialog, above every window while it is open.
    void SpeedButton7Click();

    // Paste-area tab and the window-wide search keys
    void SpeedButton3Click();           // "スペース削除"
    void SpeedButton5Click();           // "検索 (F3)"
    void SpeedButton6Click();           // "置換 (Ctrl+R)"
    void SearchExecuteExecute();        // Ctrl+F
    void SearchReplaceExecuteExecute(); // Ctrl+R
    void SearchNextExecuteExecute();    // F3
    void SearchPrevExecuteExecute();    // Shift+F3
    // Drop of files on the window: the first one becomes the paste area's text.
    void WMDropFiles(const QStringList& paths);

    // Work-area tab
    void SpeedButton1Click(); // "抽出"
    void Edit1Change();       // "部分一致抽出": extracts at every key
    void SpeedButton2Click(); // "ソート"
    void SynEdit2Click();     // a click in the work area takes up its line
    void SynEdit2KeyUp();     // so does a key moving the caret
    void Edit2Change();       // "CAD へ流し込む文字": enables the pours and "１行作成"
    void Button1Click();      // "１行作成"
    void SpeedButton8Click(); // "1行 PASTE"
    void SpeedButton4Click(); // "全行 PASTE"

    // The texts the parts-list operations write: the chosen cell in cell mode, the current
    // row in pick-up order in row-select mode.
    QString ChosenCellText();
    QStringList RowTexts();

    void LoadSettings();
    void SaveSettings();
    void ApplyTargetCaption();

    const AppFolder& appFolder() const { return appFolder_; }
    // The target CAD dialog, hidden between uses; it goes with the window.
    TTargetCADForm* targetCadForm() const { return TargetCADForm; }
    QString targetListPath() const { return appFolder_.filePath(QStringView(TargetCadListFileName).toString()); }
    PasteAreaSearch& search() { return *search_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Files dragged over an edit box go past it to the window.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    QWidget* buildPartsListTab();
    QWidget* buildPasteAreaTab();
    QWidget* buildWorkAreaTab();
    void buildActions();
    void connectHandlers();

    // A page switch made by the program, which the tab-change handler does not see.
    void showPageFromCode(QWidget* page);

    // A parts-list operation in the frame: the chosen cell's text in cell mode, the row's texts
    // in pick-up order in row-select mode.
    using CellBody = void (*)(const cad::CadDocument&, const std::u16string&);
    using RowBody = void (*)(const cad::CadDocument&, const std::vector<std::u16string>&,
                             const std::function<void(std::u16string_view)>&);
    // Whether the operations that minimise on request minimise the window.
    bool minimizeWindow() const;
    void runGridOperation(cad::CadOperation cellMode, CellBody cellBody, cad::CadOperation rowMode, RowBody rowBody);

    // A key of the settings file and what holds its value: an edit box's text, a check or
    // radio box's tick, or a value of the window itself.
    enum class WindowValue { Left, Top, ProgId, PartsListFile };
    struct StoredSetting {
        const char16_t* section;
        const char16_t* key;
        std::variant<QLineEdit*, QAbstractButton*, WindowValue> control;
        QVariant defaultValue;
    };
    std::vector<StoredSetting> storedSettings() const;
    // Moves the window to the stored position; an axis without one is centred.
    void placeAt(std::optional<int> left, std::optional<int> top);
    void applyJustification(QRadioButton* button, bool on);
    // Centres the axes of the start position that are centred once the frame's size is known.
    void centreFrameWhenKnown();

    AppFolder appFolder_;
    MainWindowState windowState_{*this};
    cad::CadConnection connection_;
    cad::CadFrame frame_{connection_, windowState_};
    std::shared_ptr<cad::TMessageFilter> messageFilter_;
    PasteAreaSearch* search_ = nullptr;
    TTargetCADForm* TargetCADForm = nullptr;
    // The paste area's lines prepared for the extraction that follows each keystroke.
    std::shared_ptr<WorkLineIndex> pasteLineIndex_;
    QString rememberedFileName_;
    bool pageSwitchFromCode_ = false;
    WindowPlacement placement_;
};

} // namespace ordanex
