#pragma once

#include "common/TextFile.h"

#include <QDialog>
#include <QPointer>
#include <optional>

class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace ordanex::cad {
class CadConnection;
}

namespace ordanex {

// The target CAD dialog: the operator keeps the list of known CAD applications (display name,
// TAB, ProgID per line of the list file) and chooses the one in use. Created once, hidden
// between uses; the edit boxes keep their texts from one opening to the next.
class TTargetCADForm : public QDialog {
    Q_OBJECT

public:
    // `listPath` is the list file; OK sets `mainWindow`'s caption and the connection's ProgID.
    TTargetCADForm(const QString& listPath, cad::CadConnection& connection, QWidget* mainWindow);

    QListWidget* ListBox1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr; // "名称 （説明）"
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr; // "ProgID （クラス文字列）"
    QLineEdit* Edit2 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // "追加"
    QToolButton* SpeedButton2 = nullptr; // "削除"
    QToolButton* SpeedButton3 = nullptr; // "変更"
    QPushButton* Button1 = nullptr;      // "OK"
    QPushButton* Button2 = nullptr;      // "取り消し"

    // Handlers. Failures (a list index error, a file that cannot be read or written) are
    // thrown to the caller's guard.
    void FormShow();
    void ListBox1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Enter in either edit box changes the selected entry; true when the key was taken.
    bool Edit1KeyPress(QKeyEvent* event);
    void Button1Click();

    // The selected entry's index, -1 when none is selected.
    int itemIndex() const;
    QStringList items() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectItem(int index);
    void setItems(const QStringList& lines);
    void writeList();

    QString listPath_;
    cad::CadConnection& connection_;
    QPointer<QWidget> mainWindow_;
    // The encoding of the last reading in this run; the file is written back in it.
    std::optional<TextEncoding> readEncoding_;
    bool selectingFromCode_ = false;
};

} // namespace ordanex
