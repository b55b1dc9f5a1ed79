#include "DxfStream.h"

namespace drawserver::dxf {

// No reading from memory here: a temporary file, removed when closed.
FileStream readStream(const QByteArray& bytes)
{
    FileStream stream(std::tmpfile(), &std::fclose);
    if (stream && std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream.get()) == size_t(bytes.size()))
        std::rewind(stream.get());
    else
        stream.reset();
    return stream;
}

} // namespace drawserver::dxf
