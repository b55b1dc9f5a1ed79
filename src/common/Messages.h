#pragma once

#include <QString>
#include <QStringList>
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

enum class Kind { Message, Error, Beep, Question };
using Hook = std::function<void(Kind kind, const QString& text)>;
// Answers a question in place of the operator: the caption of the button pressed, or an empty
// string for a box closed without one.
using AnswerHook = std::function<QString(const QString& text, const QStringList& buttons)>;

// With a hook set, no box is shown and no sound made: the hook is told instead. A question
// tells the hook too, then takes its answer from the answer hook.
void setHook(Hook hook);
void setAnswerHook(AnswerHook hook);

// A modal message box with one OK button, the application title as its caption.
void showMessage(const QString& text);
// The application's standard error box: a modal box with the error's text.
void showError(const QString& text);
// The system's information beep.
void beep();
// A modal question with a button for each caption, the first the default and the last the one
// Esc presses. Returns the caption pressed, or an empty string for a box closed without one.
QString ask(const QString& text, const QStringList& buttons);

} // namespace messages

// Runs `handler`; an error it raises ends it and reaches the standard error box, never the
// event loop. Returns false when the handler ended with an error.
bool guarded(const std::function<void()>& handler);

} // namespace ordanex
