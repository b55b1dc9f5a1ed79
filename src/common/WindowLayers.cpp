#include "common/WindowLayers.h"

#include <QCoreApplication>
#include <QDialog>
#include <QScopeGuard>
#include <QWindow>

namespace ordanex {

void setStaysOnTop(QWidget* window, bool on)
{
    if (!window || window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    const Qt::WindowFlags flags = window->windowFlags().setFlag(Qt::WindowStaysOnTopHint, on);
    if (window->isVisible() && window->windowHandle()) {
        // QWidget::setWindowFlags would hide the window; the platform window can change its
        // layer in place.
        window->overrideWindowFlags(flags);
        window->windowHandle()->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

int execAboveMainWindow(QWidget* mainWindow, QDialog& dialog)
{
    setStaysOnTop(mainWindow, false);
    setStaysOnTop(&dialog, true);
    // The window system takes the new layers before the dialog shows.
    QCoreApplication::processEvents();
    const auto backToLayers = qScopeGuard([&] {
        setStaysOnTop(&dialog, false);
        setStaysOnTop(mainWindow, true);
        QCoreApplication::processEvents();
    });
    return dialog.exec();
}

} // namespace ordanex
