/*
 * Converts between code page 932 and QString through Qt's string converters, and gives a result
 * only when the codec exists and no error occurred.
 */
#include "common/CodePage932.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace ordanex {

namespace {
constexpr const char* Codec = "windows-31j";
}

std::optional<QString> decodeCodePage932Exactly(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call.
    QStringDecoder decoder(Codec, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.isValid() || decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QByteArray> encodeCodePage932Exactly(QStringView text)
{
    QStringEncoder encoder(Codec, QStringEncoder::Flag::Stateless);
    QByteArray bytes = encoder.encode(text);
    if (!encoder.isValid() || encoder.hasError())
        return std::nullopt;
    return bytes;
}

} // namespace ordanex
