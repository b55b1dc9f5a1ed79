#pragma once

#include <QApplication>

namespace ordanex {

// The application object. Its event delivery is the last net under the handlers' own guards:
// an error that still escapes a handler reaches the standard error box, never the event loop.
class OrdanexApplication : public QApplication {
public:
    OrdanexApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace ordanex
