/*
 * Lets the pouring code read and move the work-area widgets through PourArea, converting between
 * QString and std::u16string. It holds references and no state of its own, so the widgets must
 * outlive it.
 */
#include "work/WorkAreaPour.h"

#include "editor/TextEditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

namespace ordanex {

int WorkAreaPour::lineCount() const
{
    return workArea_.lineCount();
}

std::u16string WorkAreaPour::line(int y) const
{
    return workArea_.line(y).toStdU16String();
}

int WorkAreaPour::caretY() const
{
    return workArea_.caretY();
}

void WorkAreaPour::setCaretY(int y)
{
    workArea_.setCaretY(y);
}

void WorkAreaPour::setCurrentLineBox(const std::u16string& text)
{
    currentLineBox_.setText(QStringView(text).toString());
}

void WorkAreaPour::setLineNumber(int y)
{
    lineNumber_.setText(QString::number(y));
}

bool WorkAreaPour::frameMode() const
{
    return frameMode_.isChecked();
}

} // namespace ordanex
