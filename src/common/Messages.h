#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace ordanex {

// The caption of every message box and the first part of the main window's caption.
inline QString applicationTitle()
{
    return QStringLiteral("ORDANEX 2025.02.24");
}

// The one seam through which the tool talks to the operator outside its windows: message boxes,
// the standard error box and the information beep. Tests replace it with a hook.
namespace messages {

enum class Kind { Message, Error, Beep };
using Hook = std::function<void(Kind kind, const QString& text)>;

// With a hook set, no box is shown and no sound made: the hook is told instead.
void setHook(Hook hook);

// A modal message box with one OK button, the application title as its caption.
void showMessage(const QString& text);
// The application's standard error box: a modal box with the error's text.
void showError(const QString& text);
// The system's information beep.
void beep();

} // namespace messages

// Runs `handler`; an error it raises ends it and reaches the standard error box, never the
// event loop. Returns false when the handler ended with an error.
bool guarded(const std::function<void()>& handler);

} // namespace ordanex
