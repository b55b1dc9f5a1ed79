#pragma once

#include <QHeaderView>
#include <functional>

namespace ordanex {

// The grid's row numbers: a click reports the row and selects nothing by itself; rows keep
// their height.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

    std::function<void(int section)> onClick;

    // The grid fixes the width. Qt's hint lays out the numbers of up to some hundred rows
    // after every load, only for the view to take the fixed width anyway.
    QSize sizeHint() const override { return {minimumWidth(), defaultSectionSize()}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent*) override {}
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    int pressed_ = -1;
};

} // namespace ordanex
