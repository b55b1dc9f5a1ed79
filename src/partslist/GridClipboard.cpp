/*
 * Writes text to the application's clipboard and confirms it by reading it back, since
 * QClipboard::setText() reports no result.
 */
#include "partslist/GridClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ordanex {

bool SystemClipboard::setText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

QString SystemClipboard::text() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

bool putTextTwice(GridClipboard& clipboard, const QString& text)
{
    // The second write happens only when the first returned false.
    return clipboard.setText(text) || clipboard.setText(text);
}

} // namespace ordanex
