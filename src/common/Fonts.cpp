/*
 * Builds a fixed-width font from a list of preferred families, narrowed to those present on the
 * machine.
 */
#include "common/Fonts.h"

#include <QFontDatabase>

namespace ordanex {

// Keeps the order of `wanted`, so the first preference present stays first. If none is installed,
// the whole list is returned and Qt chooses a substitute.
QStringList installedFamilies(const QStringList& wanted, const QStringList& installed)
{
    QStringList present;
    for (const QString& family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            present.append(family);
    }
    return present.isEmpty() ? wanted : present;
}

QStringList installedFamilies(const QStringList& wanted)
{
    // Fonts are not installed while the tool runs; asking the database once is enough.
    static const QStringList installed = QFontDatabase::families();
    return installedFamilies(wanted, installed);
}

QFont gothicFont(int pixelSize)
{
    QFont font;
    font.setFamilies(installedFamilies({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("MS Gothic"),
                                        QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans CJK JP"),
                                        QStringLiteral("IPAGothic"), QStringLiteral("monospace")}));
    // Steers Qt towards a fixed-width substitute when no family matches.
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace ordanex
