/*
 * Runs Qt's event delivery inside guarded; an event whose handler threw is reported as not
 * handled, since the result starts out false.
 */
#include "app/OrdanexApplication.h"

#include "common/Messages.h"

namespace ordanex {

OrdanexApplication::OrdanexApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ordanex"));
}

bool OrdanexApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ordanex
