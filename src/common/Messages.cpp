/*
 * Puts messages, errors, questions and the beep before the operator, or hands them to replaceable
 * hooks. Each of these calls looks at the hooks first and returns before a widget is made, so a
 * hooked run opens no box. The hooks are plain statics shared by the whole process, with no lock
 * around them.
 */
#include "common/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

namespace ordanex {

namespace messages {

namespace {

Hook& hook()
{
    static Hook h;
    return h;
}

AnswerHook& answerHook()
{
    static AnswerHook h;
    return h;
}

void showBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::Ok, QApplication::activeWindow());
    // The tool's main window stays on top; its boxes must not hide behind it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

} // namespace

void setHook(Hook h)
{
    hook() = std::move(h);
}

void setAnswerHook(AnswerHook h)
{
    answerHook() = std::move(h);
}

void showMessage(const QString& text)
{
    if (hook())
        return hook()(Kind::Message, text);
    showBox(QMessageBox::NoIcon, text);
}

void showError(const QString& text)
{
    if (hook())
        return hook()(Kind::Error, text);
    showBox(QMessageBox::Critical, text);
}

void beep()
{
    if (hook())
        return hook()(Kind::Beep, {});
    QApplication::beep();
}

QString ask(const QString& text, const QStringList& buttons)
{
    // Either hook alone keeps the box away. With only the plain hook set, the answer is an empty
    // string, as for a box closed without a button.
    if (hook() || answerHook()) {
        if (hook())
            hook()(Kind::Question, text);
        return answerHook() ? answerHook()(text, buttons) : QString();
    }
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Runs parallel to `buttons`, so that a button's index finds its caption. With a single
    // caption the same button is both default and escape.
    QList<QAbstractButton*> added;
    for (const QString& caption : buttons)
        added << box.addButton(caption, added.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
    if (!added.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(added.constFirst()));
        box.setEscapeButton(added.constLast());
    }
    box.exec();
    // A null or foreign button gives -1 and so the empty answer.
    const qsizetype pressed = added.indexOf(box.clickedButton());
    return pressed < 0 ? QString() : buttons.at(pressed);
}

} // namespace messages

bool guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        messages::showError(QString::fromUtf8(e.what()));
    } catch (...) {
        messages::showError(QStringLiteral("不明なエラーが発生しました"));
    }
    return false;
}

} // namespace ordanex
