#pragma once

#include "common/TextUtil.h"

#include <QString>
#include <QStringList>

namespace ordanex {

// The lines of a text file as the paste area takes it: a byte-order mark, else the first
// non-ASCII run decides between UTF-8 and the legacy code page; lines end at CR LF, LF, CR
// or U+2028, and a final break adds an empty last line. Throws ordanex::Error when the
// file cannot be read. The path is used whole, however long.
QStringList readPasteFile(const QString& path);

} // namespace ordanex
