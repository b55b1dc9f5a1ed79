#include "common/CodePage932.h"

#include <windows.h>

namespace ordanex {

namespace {
constexpr UINT CodePage = 932;
}

std::optional<QString> decodeCodePage932Exactly(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    // MB_ERR_INVALID_CHARS: an unmapped or broken sequence fails the call instead of becoming
    // the code page's default character.
    const int size = int(bytes.size());
    QString text(size, Qt::Uninitialized);
    const int n = MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                                      reinterpret_cast<wchar_t*>(text.data()), size);
    if (n <= 0)
        return std::nullopt;
    text.truncate(n);
    return text;
}

std::optional<QByteArray> encodeCodePage932Exactly(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    // WC_NO_BEST_FIT_CHARS: no look-alike (a yen sign for a backslash, a for à); a character
    // without a form becomes the default character, which the flag below reports.
    const int size = int(text.size());
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    QByteArray bytes(size * 2, Qt::Uninitialized);
    BOOL usedDefault = FALSE;
    const int n =
        WideCharToMultiByte(CodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), size * 2, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        return std::nullopt;
    bytes.truncate(n);
    return bytes;
}

} // namespace ordanex
