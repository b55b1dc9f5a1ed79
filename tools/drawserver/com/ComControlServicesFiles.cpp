/*
 * Hands the control commands for drawing files to the functions that do the work, converting
 * UTF-16 paths to Qt strings on the way. A program can link either these definitions or the
 * failing ones, not both.
 */
#include "ComControlServices.h"

#include "DrawingFiles.h"
#include "QtStrings.h"

namespace comserver {

std::u16string ComControlServices::drawingJson(const drawserver::Document& document)
{
    return drawserver::drawingJsonText(document);
}

void ComControlServices::open(drawserver::Session& session, const std::u16string& path)
{
    drawserver::openDrawing(session, drawserver::qtext::str(path));
}

void ComControlServices::save(const drawserver::Session& session, const std::u16string& path)
{
    drawserver::saveDrawing(session, drawserver::qtext::str(path));
}

} // namespace comserver
