// The peer of the start-up row: a bare Qt window, shown, quitting once no event waits.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    QTimer::singleShot(0, &app, [&app] {
        QCoreApplication::processEvents();
        app.quit();
    });
    return app.exec();
}
