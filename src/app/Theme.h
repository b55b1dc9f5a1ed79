#pragma once

#include <QString>

namespace ordanex {

// The look the tool carries with it, "Windows10 Dark": Qt's Fusion style with a dark palette.
inline QString themeName()
{
    return QStringLiteral("Windows10 Dark");
}

// Applies the dark look built on `styleName` to the whole application. False when the style is
// not available; the application then keeps the platform's default look.
bool applyDarkTheme(const QString& styleName = QStringLiteral("Fusion"));

// The interface font and the fixed-pitch font the grid and the editors use, with fallbacks.
void applyInterfaceFont();

} // namespace ordanex
