#include "app/ORDANEXUnit.h"
#include "app/OrdanexApplication.h"
#include "app/Theme.h"
#include "cad/bus/BusAutomationHost.h"
#include "cad/ui/TaregetCADUnit.h"
#include "common/Messages.h"

int main(int argc, char** argv)
{
    ordanex::OrdanexApplication app(argc, argv);

    if (!ordanex::applyDarkTheme())
        ordanex::messages::showError(
            QStringLiteral("テーマ \"%1\" を適用できません").arg(ordanex::themeName()));
    ordanex::applyInterfaceFont();

    cad::BusAutomationHost host;
    const auto windows = cad::createWindowSystem();
    ordanex::TForm88 Form88(ordanex::AppFolder::ofRunningExecutable(), {host, *windows});
    ordanex::TargetCADForm = new ordanex::TTargetCADForm(Form88.targetListPath(), Form88.connection(), &Form88);
    Form88.show();

    const int exitCode = app.exec();
    Form88.FormDestroy();
    return exitCode;
}
