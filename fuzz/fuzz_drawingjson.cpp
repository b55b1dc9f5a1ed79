// The drawing server's JSON drawing file: any bytes either read or fail with an error; what it
// reads saves as JSON and as a new DXF file, and each reads back as the same drawing.
#include "SameDrawing.h"

#include "DrawingDxf.h"
#include "DrawingJson.h"
#include "cad/AutomationError.h"

using namespace drawserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DrawingFile file;
    try {
        file = readDrawingJson(bytes);
    } catch (const ordanex::cad::AutomationError&) {
        return 0;
    }
    FUZZ_CHECK(fuzz::DrawingComparison().same(file, readDrawingJson(writeDrawingJson(file.drawing, file.variables))));

    // A new DXF file brings tables and header variables of its own; the rest must be as it was.
    // Angles go out in degrees, hence the tolerance.
    DrawingFile dxf = readDrawingDxf(writeDrawingDxf(file.drawing, file.variables));
    // A polyline of the file has one elevation: its first vertex's.
    Handles all = file.drawing.order();
    for (const std::u16string& name : file.drawing.blockNames())
        all.insert(all.end(), file.drawing.block(name)->entities.begin(), file.drawing.block(name)->entities.end());
    for (const std::u16string& handle : all)
        if (Entity& e = file.drawing.at(handle); e.kind == EntityKind::Polyline)
            for (Point& v : e.vertices)
                v.z = e.vertices.front().z;
    dxf.drawing.layers = file.drawing.layers;
    dxf.drawing.textStyles = file.drawing.textStyles;
    dxf.variables = file.variables;
    FUZZ_CHECK(fuzz::DrawingComparison(1e-12).allowingDefinedReferences().same(file, dxf));
    return 0;
}
