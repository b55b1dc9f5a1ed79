#pragma once

#include <QFont>
#include <QStringList>

namespace ordanex {

// "ＭＳ ゴシック" at a pixel size, falling back to an installed Japanese face.
QFont gothicFont(int pixelSize);

// The wanted families that are installed, in the wanted order; all of them when none is, so
// that the platform's own fallback still applies. A font that names a family missing here makes
// every text layout search the system for a stand-in, which is most of a start-up's font work.
QStringList installedFamilies(const QStringList& wanted, const QStringList& installed);
QStringList installedFamilies(const QStringList& wanted);

} // namespace ordanex
