// The drawing server's DXF reader: any bytes either read or fail with an error; what it reads
// saves, and the saved file reads back as the same drawing.
#include "SameDrawing.h"

#include "DrawingDxf.h"
#include "cad/AutomationError.h"

using namespace drawserver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    DrawingFile file;
    try {
        file = readDrawingDxf(bytes);
    } catch (const ordanex::cad::AutomationError&) {
        return 0;
    }
    const DrawingFile again = readDrawingDxf(writeDrawingDxf(file.drawing, file.variables));
    FUZZ_CHECK(fuzz::DrawingComparison().same(file, again));
    return 0;
}
