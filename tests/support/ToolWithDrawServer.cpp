/*
 * Runs the tool's main window against a drawing server, with its files in temporary folders.
 * startServer() has to succeed first, because openWindow() uses the server and the drawing path it
 * leaves behind. openWindow() and closeWindow() then bracket one test.
 */
#include "ToolWithDrawServer.h"

#include "cad/MessageFilter.h"

#include <QFile>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile f(path);
    // A short write counts as a failure too, so a truncated file stops the start.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
        return true;
    *error = path + QStringLiteral(": ") + f.errorString();
    return false;
}

} // namespace

ToolWithDrawServer::ToolWithDrawServer(Setup setup) : setup_(std::move(setup))
{}

ToolWithDrawServer::~ToolWithDrawServer() = default;

bool ToolWithDrawServer::startServer(QString* error)
{
    // Set before the server is launched: a child process inherits the environment as it stands
    // then.
    qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    drawingPath_ = appFolder_.filePath(QStringLiteral("drawing.json"));
    if (!writeFile(drawingPath_, setup_.drawing, error))
        return false;
    if (!setup_.partsList.isEmpty()
        && !writeFile(appFolder_.filePath(QStringLiteral("parts.csv")), setup_.partsList, error))
        return false;
    if (!writeFile(appFolder_.filePath(QStringLiteral("ordanex.ini")),
                   "[Target]\nProgID=" + setup_.progId.toUtf8() + "\n", error))
        return false;
    server_ = std::make_unique<DrawServerProcess>(DrawServerProcess::Options{setup_.progId, drawingPath_, {}, {}});
    return server_->start(error);
}

void ToolWithDrawServer::openWindow()
{
    server_->open(drawingPath_);
    // Cleared before the window is built, so messages from its construction are kept.
    recorder_.clear();
    form_ = std::make_unique<ordanex::TForm88>(ordanex::AppFolder{appFolder_.path(), QStringLiteral("ordanex")},
                                               ordanex::CadServices{locator_, windows_});
}

void ToolWithDrawServer::closeWindow()
{
    form_.reset();
    ordanex::cad::registerMessageFilter(nullptr);
}
