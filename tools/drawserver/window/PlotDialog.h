#pragma once

#include "model/Session.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace drawserver::window {

class DrawingView;

// "印刷 / 書き出し": the whole drawing or the view in sight to a PDF or PNG file, on a paper
// size and orientation, on white (colour 7 black) or dark.
class PlotDialog final : public QDialog {
    Q_OBJECT
public:
    PlotDialog(Session& session, DrawingView& view, QWidget* parent = nullptr);

    // Shows the dialog and writes the file when the operator accepts it.
    static void run(Session& session, DrawingView& view, QWidget* parent);

    QLineEdit* fileEdit() const { return file_; }
    // Writes the file as chosen; an error text, empty on success.
    QString write();

private:
    void browse();

    Session& session_;
    DrawingView& view_;
    QLineEdit* file_;
    QComboBox* paper_;
    QComboBox* orientation_;
    QComboBox* background_;
    QComboBox* area_;
    QCheckBox* lineweights_;
};

} // namespace drawserver::window
