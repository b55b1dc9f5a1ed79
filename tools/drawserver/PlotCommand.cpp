/*
 * Picks the Qt application object from the raw arguments and runs a one-shot plot. The application
 * comes first, so its choice scans argv by hand, while the plot takes its values from the finished
 * parser. A plot checks its options, opens the drawing into a session of its own and draws it.
 * Each failure it finds becomes one line on stderr and exit status 1.
 */
#include "PlotCommand.h"

#include "DrawingFiles.h"
#include "cad/AutomationError.h"
#include "model/InputSource.h"
#include "model/Session.h"
#include "window/Plot.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace drawserver {

namespace {

bool given(int argc, char* argv[], std::initializer_list<const char*> names)
{
    // Skips the program name. `--plot=a.pdf` matches `--plot` because '=' follows the name;
    // `--plotter` does not.
    return std::any_of(argv + 1, argv + argc, [&](const char* a) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) {
            return std::strcmp(a, n) == 0 || (std::strncmp(a, n, std::strlen(n)) == 0 && a[std::strlen(n)] == '=');
        });
    });
}

int fail(const QString& text)
{
    std::fprintf(stderr, "drawserver: %s\n", qPrintable(text));
    return 1;
}

} // namespace

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    if (given(argc, argv, {"--plot"})) {
        // Fonts and pictures, no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt picks its platform plugin in this constructor, so the variable must be set before it.
        return std::make_unique<QGuiApplication>(argc, argv);
    }
    if (given(argc, argv, {"--headless", "--help", "-h", "-?", "--help-all", "--version", "-v"}))
        return std::make_unique<QCoreApplication>(argc, argv);
    return std::make_unique<QApplication>(argc, argv);
}

int runPlot(const QCommandLineParser& parser, const PlotOptions& options, const QString& drawing)
{
    if (drawing.isEmpty())
        return fail(QStringLiteral("--plot needs --drawing FILE"));
    window::PlotRequest request;
    request.path = parser.value(options.plot);
    if (parser.isSet(options.size)) {
        // Five digits a side at most keep toInt from overflowing; 0x600 fits the form but fails
        // the zero test.
        static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
        const auto m = form.match(parser.value(options.size));
        if (!m.hasMatch() || m.captured(1).toInt() == 0 || m.captured(2).toInt() == 0)
            return fail(QStringLiteral("not a size WxH: \"%1\"").arg(parser.value(options.size)));
        request.pixels = {m.captured(1).toInt(), m.captured(2).toInt()};
    }
    const QString background = parser.value(options.background);
    if (!background.isEmpty() && background != QLatin1String("white") && background != QLatin1String("dark"))
        return fail(QStringLiteral("not a background, white or dark: \"%1\"").arg(background));
    // No background given leaves an empty text, which counts as white.
    request.dark = background == QLatin1String("dark");
    ScriptedInput input;
    Session session(input);
    try {
        openDrawing(session, drawing);
    } catch (const ordanex::cad::AutomationError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    const QString error = window::plot(*session.document(), request);
    return error.isEmpty() ? 0 : fail(error);
}

} // namespace drawserver
