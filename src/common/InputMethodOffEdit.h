#pragma once

#include <QLineEdit>

namespace ordanex {

// An edit box whose input method stays off: numbers, column lists and ProgIDs typed with a
// Japanese input method on would arrive as full-width text, which the readers of these boxes do
// not take. A committed text (pasted, or set by the program) still goes in unchanged.
class InputMethodOffEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit InputMethodOffEdit(const QString& text = {}, QWidget* parent = nullptr);
    explicit InputMethodOffEdit(QWidget* parent) : InputMethodOffEdit(QString(), parent) {}

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
};

} // namespace ordanex
