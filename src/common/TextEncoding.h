#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace ordanex {

enum class TextEncoding { Legacy, Utf8, Utf16LE, Utf16BE };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Legacy;
};

// A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without one the bytes are in the
// legacy code page, which stands for Windows-31J (Shift_JIS, code page 932). Whatever that code
// page does not map decodes to U+FFFD; a character it cannot write is written as '?'.
DecodedText decodeWithBom(const QByteArray& bytes);

// As decodeWithBom, but without a mark the first run of non-ASCII bytes in the first 16384
// bytes decides: well-formed UTF-8 reads as UTF-8, anything else (or no such run) as legacy.
DecodedText decodeSniffing(const QByteArray& bytes);

QString decodeLegacy(QByteArrayView bytes);
QByteArray encodeLegacy(QStringView text);
// The bytes in exactly that encoding, with no mark expected or removed.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);
QByteArray encodeText(const QString& text, TextEncoding encoding, bool withBom);

} // namespace ordanex
