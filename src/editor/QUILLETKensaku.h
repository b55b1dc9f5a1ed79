#pragma once

#include <QDialog>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ordanex {

// The modal search and replace dialog, created once and hidden between uses; its controls
// keep their states from one showing to the next. Controls, fields and handlers carry the
// product's documented names (CONTRIBUTING: Names).
class TkensakuForm : public QDialog {
    Q_OBJECT

public:
    explicit TkensakuForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;       // "検索文字列"
    QComboBox* ComboBox1 = nullptr; // search text; its list is the history
    QLabel* Label2 = nullptr;       // "置換文字列"
    QComboBox* ComboBox2 = nullptr; // replace text
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* RadioGroup1Forwards = nullptr;
    QRadioButton* RadioGroup1Backwards = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* CheckBox1 = nullptr; // match case
    QCheckBox* CheckBox2 = nullptr; // whole words
    QCheckBox* CheckBox3 = nullptr; // from the caret
    QCheckBox* CheckBox4 = nullptr; // selection only
    QCheckBox* CheckBox5 = nullptr; // regular expression
    QPushButton* Button1 = nullptr; // "実行": OK
    QPushButton* Button2 = nullptr; // "中止": cancel
    QAction* SearchF3 = nullptr;
    QAction* SEarchShiftF3 = nullptr;

    // The direction group's item: 0 forwards, 1 backwards.
    int directionIndex() const;
    void setDirectionIndex(int index);

    void SearchF3Execute();
    void SEarchShiftF3Execute();
    // Enter moves on instead of closing the dialog; other keys pass. True when the key was taken.
    bool ComboBox1KeyPress(QKeyEvent* event);
    bool ComboBox2KeyPress(QKeyEvent* event);
    // After an OK: the search text goes to the top of the history, once, in its latest case.
    void FormHide();

    // Puts the dialog in the middle of `window`'s frame.
    void centreOn(const QWidget* window);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QButtonGroup* direction_ = nullptr;
};

} // namespace ordanex
