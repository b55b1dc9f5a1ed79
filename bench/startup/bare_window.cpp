// The peer of the start-up row: a bare Qt window holding only the grid, which loads the list
// named on the command line as the tool does before its window shows; it quits once no event
// waits. What the tool takes beyond this is its own start-up.
#include "partslist/PartsGrid.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto* grid = new ordanex::PartsGrid(&window);
    (new QVBoxLayout(&window))->addWidget(grid);
    if (argc > 1)
        grid->loadFile(QString::fromLocal8Bit(argv[1]), u"");
    window.resize(1000, 700);
    window.show();
    QTimer::singleShot(0, &app, [&app] {
        QCoreApplication::processEvents();
        app.quit();
    });
    return app.exec();
}
