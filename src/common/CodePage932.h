#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

// Code page 932 (Windows-31J) through the platform's own converter: ICU on Linux, Win32 on
// Windows, whose Qt has no decoder for it. The build compiles CodePage932_icu.cpp or
// CodePage932_win.cpp. TextFile.h holds the rules on top that every platform shares.
namespace ordanex {

// The text of `bytes`, or nothing when the converter finds any byte it does not map.
std::optional<QString> decodeCodePage932Exactly(QByteArrayView bytes);

// The bytes of `text`, or nothing when a character has no form of its own in the code page
// (no look-alike stands in for it).
std::optional<QByteArray> encodeCodePage932Exactly(QStringView text);

} // namespace ordanex
