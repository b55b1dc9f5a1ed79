/*
 * Collects the operator's output choices in a form and turns them into one PlotRequest for plot(),
 * which does the drawing. run() shows the dialog modally; the export button calls write(), and the
 * dialog closes only when write() returns an empty text. Any other text is shown as an error and
 * the form stays open with its choices intact. The document is taken from the session at the
 * moment of writing, not when the dialog opens.
 */
#include "PlotDialog.h"

#include "DrawingView.h"
#include "Plot.h"
#include "common/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace drawserver::window {

namespace {

// A PNG has as many pixels as the paper at this resolution.
constexpr double PngDpi = 150;

// The name goes to accessibility tools only; the visible label is added by the form row.
QComboBox* choices(QWidget* parent, const QString& name, const QStringList& items)
{
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setAccessibleName(name);
    return box;
}

} // namespace

PlotDialog::PlotDialog(Session& session, DrawingView& view, QWidget* parent)
    : QDialog(parent), session_(session), view_(view)
{
    setWindowTitle(QStringLiteral("印刷 / 書き出し"));
    file_ = new QLineEdit(this);
    file_->setAccessibleName(QStringLiteral("ファイル"));
    file_->setPlaceholderText(QStringLiteral("書き出すファイル (.pdf / .png)"));
    auto* browse = new QPushButton(QStringLiteral("参照…"), this);
    connect(browse, &QPushButton::clicked, this, [this] { ordanex::guarded([this] { this->browse(); }); });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_);
    fileRow->addWidget(browse);

    // The order of these items is a contract with write(), which reads the combo boxes by index: a
    // paper added or moved here needs the same change in its `sizes` table, and in the upper bound
    // of its clamp.
    paper_ = choices(this, QStringLiteral("用紙サイズ"),
                     {QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("A2"), QStringLiteral("A1"),
                      QStringLiteral("A0"), QStringLiteral("Letter")});
    orientation_ = choices(this, QStringLiteral("向き"), {QStringLiteral("横"), QStringLiteral("縦")});
    background_ = choices(this, QStringLiteral("背景"), {QStringLiteral("白"), QStringLiteral("黒")});
    area_ = choices(this, QStringLiteral("範囲"), {QStringLiteral("図面全体"), QStringLiteral("現在の表示")});
    lineweights_ = new QCheckBox(QStringLiteral("線の太さを印刷"), this);
    lineweights_->setChecked(view.lineweights());

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ファイル"), fileRow);
    form->addRow(QStringLiteral("用紙サイズ"), paper_);
    form->addRow(QStringLiteral("向き"), orientation_);
    form->addRow(QStringLiteral("背景"), background_);
    form->addRow(QStringLiteral("範囲"), area_);
    form->addRow(lineweights_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("書き出し"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ordanex::guarded([this] {
            const QString error = write();
            if (error.isEmpty())
                accept();
            else
                ordanex::messages::showError(error);
        });
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void PlotDialog::browse()
{
    // The path typed so far is where the file dialog starts. Cancelling gives an empty path, which
    // leaves the field as it was.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("書き出すファイル"), file_->text(),
                                                      QStringLiteral("PDF (*.pdf);;PNG (*.png)"));
    if (!path.isEmpty())
        file_->setText(path);
}

QString PlotDialog::write()
{
    const auto& document = session_.document();
    if (!document)
        return QStringLiteral("図面が開かれていません");
    if (file_->text().trimmed().isEmpty())
        return QStringLiteral("書き出すファイルを指定してください");
    static const QPageSize::PageSizeId sizes[] = {QPageSize::A4, QPageSize::A3, QPageSize::A2,
                                                  QPageSize::A1, QPageSize::A0, QPageSize::Letter};
    // A combo box without a selection has index -1; the clamp turns that into the first paper, A4,
    // instead of reading before the table.
    const QPageSize size(sizes[std::clamp(paper_->currentIndex(), 0, 5)]);
    const QPageLayout layout(size, orientation_->currentIndex() == 0 ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    PlotRequest request;
    request.path = QDir::fromNativeSeparators(file_->text().trimmed());
    request.page = layout;
    // Points are 1/72 inch, and QSize arithmetic rounds to whole millimetres here. A4 landscape is
    // 842 x 595 points, so 297 x 210 mm, and then 1754 x 1240 pixels at 150 dots an inch.
    const QSizeF mm = layout.fullRectPoints().size() * 25.4 / 72;
    request.pixels = (mm * PngDpi / 25.4).toSize();
    request.dark = background_->currentIndex() == 1;
    request.lineweights = lineweights_->isChecked();
    // Left unset for the whole drawing, which plot() then fits with its own margin.
    if (area_->currentIndex() == 1)
        request.area = view_.visibleArea();
    return plot(*document, request);
}

void PlotDialog::run(Session& session, DrawingView& view, QWidget* parent)
{
    PlotDialog dialog(session, view, parent);
    dialog.exec();
}

} // namespace drawserver::window
