#pragma once

#include <QFont>

namespace ordanex {

// "ＭＳ ゴシック" at a pixel size, falling back to an installed Japanese face.
QFont gothicFont(int pixelSize);

} // namespace ordanex
