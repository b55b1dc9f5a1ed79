#pragma once

#include <QByteArray>

#include <cstdio>
#include <memory>

namespace drawserver::dxf {

using FileStream = std::unique_ptr<FILE, int (*)(FILE*)>;

// The bytes as a FILE to read from: dxflib reports the groups one by one only when it reads from a
// FILE, not from a stream. Null when the system gives none (errno tells why). The bytes must
// outlive the stream.
FileStream readStream(const QByteArray& bytes);

} // namespace drawserver::dxf
