#include "common/Messages.h"

#include <QApplication>
#include <QMessageBox>
#include <exception>

namespace ordanex {

namespace messages {

namespace {

Hook& hook()
{
    static Hook h;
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
