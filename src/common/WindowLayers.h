#pragma once

class QDialog;
class QWidget;

namespace ordanex {

// Moves a window into or out of the topmost layer without moving it or hiding it.
void setStaysOnTop(QWidget* window, bool on);

// Runs `dialog` modally in the topmost layer in place of `mainWindow`, which stays topmost for
// the rest of the run; the layers are swapped back also when the dialog's handlers throw.
// Returns the dialog's result.
int execAboveMainWindow(QWidget* mainWindow, QDialog& dialog);

} // namespace ordanex
