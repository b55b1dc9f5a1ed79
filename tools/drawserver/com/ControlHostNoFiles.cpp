/*
 * Refuses the three drawing file commands with one shared message, ignoring their arguments.
 */
#include "ControlHost.h"

#include "model/Strings.h"

namespace comserver {

namespace {

[[noreturn]] void noFiles()
{
    drawserver::fail("この COM サーバーは図面ファイルを扱いません");
}

} // namespace

std::u16string ControlHost::drawingJson(const drawserver::Document&)
{
    // The [[noreturn]] on `noFiles` is what lets this function end without a value.
    noFiles();
}

void ControlHost::open(drawserver::Session&, const std::u16string&)
{
    noFiles();
}

void ControlHost::save(const drawserver::Session&, const std::u16string&)
{
    noFiles();
}

} // namespace comserver
