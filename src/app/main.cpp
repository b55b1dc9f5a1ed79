/*
 * Sets up the application's look, builds the main form on the platform's CAD services and runs the
 * event loop. The application object comes before the theme and font, which are applied to it, and
 * both are in place before the form is built.
 */
#include "app/ORDANEXUnit.h"
#include "app/OrdanexApplication.h"
#include "app/Theme.h"
#include "cad/Platform.h"
#include "common/MemoryPolicy.h"
#include "common/Messages.h"

#include <QTimer>

int main(int argc, char** argv)
{
    ordanex::keepFreedMemoryForReuse();
    ordanex::OrdanexApplication app(argc, argv);

    if (!ordanex::applyDarkTheme())
        ordanex::messages::showError(QStringLiteral("テーマ \"%1\" を適用できません").arg(ordanex::themeName()));
    ordanex::applyInterfaceFont();

    // Declared before the form that is given them, so they are destroyed after it.
    const auto locator = ordanex::cad::createApplicationLocator();
    const auto windows = ordanex::cad::createWindowSystem();
    ordanex::TForm88 Form88(ordanex::AppFolder::ofRunningExecutable(), {*locator, *windows});
    Form88.show();
    // For timing start-up (bench/compare.sh): quit once the window is up and no event waits.
    if (qEnvironmentVariableIsSet("ORDANEX_QUIT_WHEN_IDLE"))
        QTimer::singleShot(0, &app, [&app] {
            QCoreApplication::processEvents();
            app.quit();
        });

    const int exitCode = app.exec();
    Form88.FormDestroy();
    return exitCode;
}
