// The drawing server: a CAD automation server (on the session bus on Linux, over COM on Windows),
// for the tool and its tests, and a CAD window an operator can work in.
#include "DrawingFiles.h"
#include "PlotCommand.h"
#include "Serving.h"
#include "cad/AutomationError.h"
#include "window/FileMenu.h"
#include "window/ServerWindow.h"
#include "window/WindowInput.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Prints the reason to stderr, with or without a window, and returns 1, so that main can report a
// failure and leave in one statement.
int failStart(const QString& text)
{
    std::fprintf(stderr, "drawserver: %s\n", qPrintable(text));
    return 1;
}

} // namespace

// Control runs one way: options are parsed and checked, then either a plot is run and its result
// returned, or the serving is prepared, the drawing opened, the window built, and the session
// served until the event loop ends. The order of the locals matters too: they are destroyed in
// reverse, so the window goes before the session it shows, and the session before its input.
int main(int argc, char* argv[])
{
    // Taken straight from argv, because the parser can run only once the application exists.
    const bool headless =
        std::any_of(argv + 1, argv + argc, [](const char* a) { return std::strcmp(a, "--headless") == 0; });
    const std::unique_ptr<QCoreApplication> app = drawserver::makeApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("drawserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a drawing as a CAD automation server; see README.md."));
    parser.addHelpOption();
    const QCommandLineOption progIdOption(
        QStringLiteral("progid"),
        QStringLiteral("A ProgID to serve; may be given more than once, the first names the class (default: on "
                       "Linux the tool's default ProgID and its versioned alias, on Windows the server's own)."),
        QStringLiteral("progid"));
    const QCommandLineOption classIdOption(QStringLiteral("clsid"),
                                           QStringLiteral("The class id (a UUID); default: derived from the ProgID."),
                                           QStringLiteral("uuid"));
    const QCommandLineOption drawingOption(
        QStringLiteral("drawing"),
        QStringLiteral("A drawing to open, DXF or JSON by its extension; without it a new, empty drawing is open."),
        QStringLiteral("file"));
    // Declared so that the parser accepts the option and lists it in the help; the value used
    // below is `headless`.
    const QCommandLineOption headlessOption(
        QStringLiteral("headless"),
        QStringLiteral("Run without a window; prompts are answered through the control interface only."));
    const QCommandLineOption geometryOption(QStringLiteral("geometry"),
                                            QStringLiteral("Size and place of the window, as WIDTHxHEIGHT+X+Y."),
                                            QStringLiteral("geometry"));
    parser.addOptions({progIdOption, classIdOption, drawingOption, headlessOption, geometryOption});
    const drawserver::PlotOptions plotOptions;
    plotOptions.addTo(parser);
    // A file dropped on the program, or opened with it, comes as the one argument.
    parser.addPositionalArgument(QStringLiteral("drawing"), QStringLiteral("The same as --drawing."),
                                 QStringLiteral("[drawing]"));
    // Ends the program itself on --help or an unknown option, so every option, those for plotting
    // included, must be added before this call.
    parser.process(*app);
    const QStringList positional = parser.positionalArguments();
    // Refuses two file arguments, and also one file argument together with --drawing.
    if (positional.size() > 1 || (!positional.isEmpty() && parser.isSet(drawingOption)))
        return failStart(QStringLiteral("one drawing at most: %1").arg(positional.join(u' ')));
    // Stays empty when neither form is given, which later means a new drawing.
    const QString drawing = positional.isEmpty() ? parser.value(drawingOption) : positional.constFirst();
    // A plot leaves here, before any serving is prepared or window made.
    if (parser.isSet(plotOptions.plot))
        return drawserver::runPlot(parser, plotOptions, drawing);
    // All four parts are required and take digits only: 800x600+10+20 matches, while 800x600 or a
    // negative offset does not.
    static const QRegularExpression geometryForm(QStringLiteral("^(\\d+)x(\\d+)\\+(\\d+)\\+(\\d+)$"));
    const auto geometry = geometryForm.match(parser.value(geometryOption));
    // A missing option gives an empty string, which does not match either, so the error depends on
    // isSet; from here on a match means that a valid geometry was given.
    if (parser.isSet(geometryOption) && !geometry.hasMatch())
        return failStart(QStringLiteral("not a geometry WIDTHxHEIGHT+X+Y: \"%1\"").arg(parser.value(geometryOption)));

    QString error;
    const std::unique_ptr<drawserver::Serving> serving =
        drawserver::Serving::prepare(parser.values(progIdOption), parser.value(classIdOption), &error);
    if (!serving)
        return failStart(error);

    drawserver::ScriptedInput input;
    std::unique_ptr<drawserver::window::WindowInput> windowInput;
    if (!headless)
        windowInput = std::make_unique<drawserver::window::WindowInput>(input);
    // With a window the session asks through windowInput, which is built on `input`; without one
    // it asks `input` directly. The cast gives both branches one type.
    drawserver::Session session(windowInput ? static_cast<drawserver::InputSource&>(*windowInput) : input);
    // The drawing is opened before serve() is called, so a file that fails to open ends the
    // program before it is served.
    try {
        if (!drawing.isEmpty())
            drawserver::openDrawing(session, drawing);
        else
            session.newDrawing();
    } catch (const ordanex::cad::AutomationError& e) {
        return failStart(QString::fromUtf8(e.what()));
    }

    std::unique_ptr<drawserver::window::ServerWindow> window;
    if (windowInput) {
        window = std::make_unique<drawserver::window::ServerWindow>(session, *windowInput, QStringLiteral("drawserver"),
                                                                    QString(), serving->progId());
        // The option puts size first but setGeometry takes position first, hence groups 3, 4, 1,
        // 2: 800x600+10+20 becomes (10, 20, 800, 600).
        if (geometry.hasMatch())
            window->setGeometry(geometry.captured(3).toInt(), geometry.captured(4).toInt(),
                                geometry.captured(1).toInt(), geometry.captured(2).toInt());
        window->show();
        session.windowId = quint32(window->winId());
        // Once the loop runs, so that the automation is served while the operator answers.
        QTimer::singleShot(0, window.get(), [&window] { window->files()->offerRecovery(); });
    }
    // Does nothing when headless, as `window` is then null. It is held by reference, so it must
    // not be called after main's locals are gone.
    const auto changed = [&window] {
        if (window)
            window->busChanged();
    };
    if (!serving->serve(session, input, changed, &error))
        return failStart(error);

    return app->exec();
}
