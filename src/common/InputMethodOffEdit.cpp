#include "common/InputMethodOffEdit.h"

namespace ordanex {

InputMethodOffEdit::InputMethodOffEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // For an input method that asks for hints only.
    setInputMethodHints(Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
}

QVariant InputMethodOffEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The line edit answers this itself, whatever the widget attribute says.
    if (query == Qt::ImEnabled)
        return false;
    return QLineEdit::inputMethodQuery(query);
}

} // namespace ordanex
