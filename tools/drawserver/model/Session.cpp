/*
 * Holds the one open document of a session; a new or opened drawing takes the place of the one
 * before.
 */
#include "model/Session.h"

#include "model/ServerObject.h"

namespace drawserver {

Session::Session(InputSource& input) : input_(input)
{}

void Session::newDrawing()
{
    // New and opened drawings draw on one counter, so the numbers in names may skip.
    const int id = nextDocumentId_++;
    document_ = std::make_shared<Document>(id, u"Drawing" + utf16(std::to_string(id)) + u".dwg", DrawingFile{});
}

void Session::open(DrawingFile file, std::u16string name)
{
    document_ = std::make_shared<Document>(nextDocumentId_++, std::move(name), std::move(file));
}

void Session::close()
{
    document_.reset();
}

std::shared_ptr<ServerObject> Session::application()
{
    return applicationObject(*this);
}

} // namespace drawserver
