// The drawing server: a CAD automation server on the session bus, for the tool and its tests.
#include "BusServer.h"
#include "DrawingFiles.h"
#include "PlotCommand.h"
#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/bus/ClassRegistry.h"
#include "window/ServerWindow.h"
#include "window/WindowInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int failStart(const QString& text)
{
    std::fprintf(stderr, "drawserver: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const bool headless =
        std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--headless") == 0; });
    const std::unique_ptr<QCoreApplication> app = drawserver::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drawserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves a drawing over the session bus as a CAD automation server; see README.md."));
    parser.addHelpOption();
    const QCommandLineOption progIdOption(
        QStringLiteral("progid"),
        QStringLiteral("A ProgID to serve; may be given more than once, the first names the class (default: the "
                       "tool's default ProgID and its versioned alias)."),
        QStringLiteral("progid"));
    const QCommandLineOption classIdOption(QStringLiteral("clsid"),
                                           QStringLiteral("The class id (a UUID); default: derived from the ProgID."),
                                           QStringLiteral("uuid"));
    const QCommandLineOption drawingOption(
        QStringLiteral("drawing"),
        QStringLiteral("A drawing to open, DXF or JSON by its extension; without it a new, empty drawing is open."),
        QStringLiteral("file"));
    const QCommandLineOption headlessOption(
        QStringLiteral("headless"),
        QStringLiteral("Run without a window; prompts are answered through the control interface only."));
    const QCommandLineOption geometryOption(QStringLiteral("geometry"),
                                            QStringLiteral("Size and place of the window, as WIDTHxHEIGHT+X+Y."),
                                            QStringLiteral("geometry"));
    parser.addOptions({progIdOption, classIdOption, drawingOption, headlessOption, geometryOption});
    const drawserver::PlotOptions plotOptions;
    plotOptions.addTo(parser);
    parser.process(*app);
    if (parser.isSet(plotOptions.plot))
        return drawserver::runPlot(parser, plotOptions, parser.value(drawingOption));
    static const QRegularExpression geometryForm(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
    const auto geometry = geometryForm.match(parser.value(geometryOption));
    if (parser.isSet(geometryOption) && !geometry.hasMatch())
        return failStart(QStringLiteral("not a geometry WIDTHxHEIGHT+X+Y: \"%1\"").arg(parser.value(geometryOption)));

    QStringList progIds = parser.values(progIdOption);
    if (progIds.isEmpty()) {
        // Version-independent and versioned, as a CAD application registers itself.
        const QString progId = QString::fromStdU16String(std::u16string(ordanex::cad::DefaultProgID));
        progIds = {progId, progId + QStringLiteral(".1")};
    }
    for (const QString& id : std::as_const(progIds))
        if (!ordanex::cad::classregistry::isValidProgId(id))
            return failStart(QStringLiteral("not a valid ProgID: \"%1\"").arg(id));
    const QString progId = progIds.constFirst();
    ordanex::cad::ClassId classId = ordanex::cad::classregistry::derivedClassId(progId);
    if (parser.isSet(classIdOption)) {
        const auto given = ordanex::cad::classregistry::canonicalClassId(parser.value(classIdOption));
        if (!given)
            return failStart(QStringLiteral("not a UUID: \"%1\"").arg(parser.value(classIdOption)));
        classId = *given;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return failStart(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
    const QString runningName = ordanex::cad::classregistry::runningBusName(classId);
    const auto alreadyRunning = [&] {
        return QStringLiteral("%1 is already running (%2 has an owner)").arg(progId, runningName);
    };
    // Checked before the class file is written, so that a second start leaves the first alone.
    if (bus.interface()->isServiceRegistered(runningName))
        return failStart(alreadyRunning());

    drawserver::ScriptedInput input;
    std::unique_ptr<drawserver::window::WindowInput> windowInput;
    if (!headless)
        windowInput = std::make_unique<drawserver::window::WindowInput>(input);
    drawserver::Session session(windowInput ? static_cast<drawserver::InputSource&>(*windowInput) : input);
    try {
        if (parser.isSet(drawingOption))
            drawserver::openDrawing(session, parser.value(drawingOption));
        else
            session.newDrawing();
        for (const QString& id : std::as_const(progIds))
            ordanex::cad::classregistry::registerClass(id, classId);
    } catch (const ordanex::cad::AutomationError& e) {
        return failStart(QString::fromUtf8(e.what()));
    }

    drawserver::BusServer server(session, input);
    std::unique_ptr<drawserver::window::ServerWindow> window;
    if (windowInput) {
        window =
            std::make_unique<drawserver::window::ServerWindow>(session, *windowInput, QStringLiteral("drawserver"));
        if (geometry.hasMatch())
            window->setGeometry(geometry.captured(3).toInt(), geometry.captured(4).toInt(),
                                geometry.captured(1).toInt(), geometry.captured(2).toInt());
        window->show();
        session.windowId = quint32(window->winId());
        server.changed = [&window] { window->busChanged(); };
    }
    QString error;
    if (!server.publish(bus, &error))
        return failStart(error);

    // The running name comes last: whoever sees it can call at once.
    const auto reply = bus.interface()->registerService(runningName, QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return failStart(alreadyRunning());

    return app->exec();
}
