#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <memory>

class QCoreApplication;

namespace drawserver {

// The application the command line needs, made before anything else: a plot draws without a
// display, help prints without one, and only the window needs one.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[]);

// --plot OUT.png|OUT.pdf [--size WxH] [--background white|dark]: the drawing of --drawing
// drawn to a file, then the end.
struct PlotOptions {
    QCommandLineOption plot{QStringLiteral("plot"),
                            QStringLiteral("Draw the drawing to a PNG or PDF file, fitted to its extents, and exit."),
                            QStringLiteral("file")};
    QCommandLineOption size{QStringLiteral("size"), QStringLiteral("Size of the plot in pixels (default 1600x1200)."),
                            QStringLiteral("WxH")};
    QCommandLineOption background{QStringLiteral("background"),
                                  QStringLiteral("Background of the plot: white (default) or dark."),
                                  QStringLiteral("white|dark")};
    void addTo(QCommandLineParser& parser) const { parser.addOptions({plot, size, background}); }
};

// Runs a plot the parser asks for; the exit status.
int runPlot(const QCommandLineParser& parser, const PlotOptions& options, const QString& drawing);

} // namespace drawserver
