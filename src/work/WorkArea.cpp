/*
 * Carries text between the paste area, the work area and the current-line widgets. Which lines are
 * kept and how they are ordered is decided in WorkLineIndex and sortWorkLines.
 */
#include "work/WorkArea.h"

#include "common/TextUtil.h"
#include "editor/TextEditor.h"

#include <QLabel>
#include <QLineEdit>

namespace ordanex {

QString currentWorkLine(const TextEditor& workArea)
{
    return trimmed(workArea.line(workArea.caretY()));
}

void extractIntoWorkArea(const TextEditor& pasteArea, const QString& filter, TextEditor& workArea, WorkLineIndex& index)
{
    // Must come before extractLines, which reads the lines taken here; with an unchanged revision
    // it returns at once.
    index.update(pasteArea.model().store(), pasteArea.model().revision());
    // Extractions follow every keystroke; an undo history of them would keep each text alive.
    workArea.replaceLineStoreWithoutUndo(index.extractLines(filter), LineModel::Breaks::None);
}

void sortWorkArea(TextEditor& workArea)
{
    workArea.setLines(sortWorkLines(workArea.lines()));
}

void takeUpCurrentLine(const TextEditor& workArea, QLineEdit& currentLineBox, QLabel& lineNumber)
{
    currentLineBox.setText(currentWorkLine(workArea));
    lineNumber.setText(QString::number(workArea.caretY()));
}

} // namespace ordanex
