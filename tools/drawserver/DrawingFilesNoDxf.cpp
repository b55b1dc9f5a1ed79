/*
 * Turns every DXF read and write into one AutomationError that points the user to .json drawings.
 */
#include "DrawingFilesDxf.h"

#include "cad/AutomationError.h"

namespace drawserver::dxffiles {

namespace {

[[noreturn]] void noDxf()
{
    throw ordanex::cad::AutomationError("このビルドは DXF の図面を扱いません (図面は .json で開き、保存します)");
}

} // namespace

DrawingFile read(const QByteArray&)
{
    noDxf();
}

QByteArray write(const Drawing&, const Variables&)
{
    noDxf();
}

} // namespace drawserver::dxffiles
