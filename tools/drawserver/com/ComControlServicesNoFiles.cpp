/*
 * Answers each drawing file command with the same failure, whatever its arguments.
 */
#include "ComControlServices.h"

#include "model/Strings.h"

namespace comserver {

namespace {

[[noreturn]] void noFiles()
{
    drawserver::fail("この COM サーバーは図面ファイルを扱いません");
}

} // namespace

std::u16string ComControlServices::drawingJson(const drawserver::Document&)
{
    // No return statement is needed, because `noFiles` is [[noreturn]] and control does not come
    // back from it.
    noFiles();
}

void ComControlServices::open(drawserver::Session&, const std::u16string&)
{
    noFiles();
}

void ComControlServices::save(const drawserver::Session&, const std::u16string&)
{
    noFiles();
}

} // namespace comserver
