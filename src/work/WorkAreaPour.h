#pragma once

#include "work/PourLines.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ordanex {

class TextEditor;

// The work-area widgets as pouring moves them: the editor's caret, the current-line box (whose
// change handler runs as usual), the line-number label and the frame-mode check box.
class WorkAreaPour final : public work::PourArea {
public:
    WorkAreaPour(TextEditor& workArea, QLineEdit& currentLineBox, QLabel& lineNumber, const QCheckBox& frameMode)
        : workArea_(workArea), currentLineBox_(currentLineBox), lineNumber_(lineNumber), frameMode_(frameMode)
    {}

    int lineCount() const override;
    std::u16string line(int y) const override;
    int caretY() const override;
    void setCaretY(int y) override;
    void setCurrentLineBox(const std::u16string& text) override;
    void setLineNumber(int y) override;
    bool frameMode() const override;

private:
    TextEditor& workArea_;
    QLineEdit& currentLineBox_;
    QLabel& lineNumber_;
    const QCheckBox& frameMode_;
};

} // namespace ordanex
