/*
 * Serves the caller's bytes in place through fmemopen, without copying them.
 */
#include "DxfStream.h"

namespace drawserver::dxf {

FileStream readStream(const QByteArray& bytes)
{
    return FileStream(fmemopen(const_cast<char*>(bytes.constData()), size_t(bytes.size()), "r"), &std::fclose);
}

} // namespace drawserver::dxf
