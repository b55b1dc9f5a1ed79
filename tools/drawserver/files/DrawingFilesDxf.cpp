#include "DrawingFilesDxf.h"

#include "DrawingDxf.h"

namespace drawserver::dxffiles {

DrawingFile read(const QByteArray& dxf)
{
    return readDrawingDxf(dxf);
}

QByteArray write(const Drawing& drawing, const Variables& variables)
{
    return writeDrawingDxf(drawing, variables);
}

} // namespace drawserver::dxffiles
