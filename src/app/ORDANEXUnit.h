#pragma once

#include "app/MainWindowState.h"
#include "app/StartupFiles.h"
#include "app/WindowPlacement.h"
#include "cad/CadConnection.h"
#include "cad/CadFrame.h"
#include "cad/TMessageFilter.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
class TextEditor;
class WorkLineIndex;

// What the main window drives the CAD application through: the platform's class registry and
// running objects, and its window system.
struct CadServices {
    cad::AutomationHost& host;
    cad::WindowSystem& windows;
};

// The main window: three tabs holding the parts list, the paste area and the work area.
// Controls, fields and handlers carry their established names; the handlers stay thin and
// call the subsystems.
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
    QString currentProgId() const { return QString::fromStdU16String(connection_.CurrentProgID); }
    void setCurrentProgId(const QString& progId) { connection_.CurrentProgID = progId.toStdU16String(); }

    // Handlers
    void ComboBox1Change();
    void Edit3Change();
    void PageControl1Change();
    void CheckBox3Click();
    void Edit2Change();
    void StringGrid1Click();
    void SpeedButton9Click();
    void SpeedButton10Click();
    void SpeedButton11Click();
    void SpeedButton12Click();
    // "CAD": the target CAD dialog, above every window while it is open.
    void SpeedButton7Click();

    void SpeedButton3Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void SearchExecuteExecute();
    void SearchReplaceExecuteExecute();
    void SearchNextExecuteExecute();
    void SearchPrevExecuteExecute();
    // Drop of files on the window: the first one becomes the paste area's text.
    void WMDropFiles(const QStringList& paths);

    void SpeedButton1Click();
    void Edit1Change();
    void SpeedButton2Click();
    void SynEdit2Click();
    void SynEdit2KeyUp();
    void Button1Click();
    void SpeedButton8Click();
    void SpeedButton4Click();

    // The texts the parts-list operations write: the chosen cell in cell mode, the current
    // row in pick-up order in row-select mode.
    QString ChosenCellText();
    QStringList RowTexts();

    void LoadSettings();
    void SaveSettings();
    void ApplyTargetCaption();

    const AppFolder& appFolder() const { return appFolder_; }
    QString targetListPath() const { return appFolder_.filePath(QString::fromUtf16(kTargetCadListFileName)); }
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
    void applyJustification(bool middleLeft, bool middleCentre, bool middleRight);
    // Centres the axes of the start position that are centred once the frame's size is known.
    void centreFrameWhenKnown();

    AppFolder appFolder_;
    MainWindowState windowState_{*this};
    cad::CadConnection connection_;
    cad::CadFrame frame_{connection_, windowState_};
    std::shared_ptr<cad::TMessageFilter> messageFilter_;
    PasteAreaSearch* search_ = nullptr;
    // The paste area's lines prepared for the extraction that follows each keystroke.
    std::shared_ptr<WorkLineIndex> pasteLineIndex_;
    QString rememberedFileName_;
    bool pageSwitchFromCode_ = false;
    WindowPlacement placement_;
};

} // namespace ordanex
