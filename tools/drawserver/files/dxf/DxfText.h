#pragma once

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <string>
#include <string_view>
#include <utility>

namespace drawserver::dxf {

// The code page name of $DWGCODEPAGE as Qt knows it: ANSI_932 is windows-932 (Shift_JIS).
QByteArray codecName(std::string_view dwgcodepage);

// The bytes of a group as the file has them, turned into text: UTF-8 from AC1021 on, the code
// page of $DWGCODEPAGE before, then the \U+, \M+ and ^ escapes.
class TextDecoder {
public:
    void setVersion(const std::string& acadver) { utf8_ = acadver >= "AC1021"; }
    void setCodePage(const std::string& dwgcodepage);
    std::u16string decode(std::string_view raw);

private:
    bool utf8_ = false;
    // Shift_JIS goes through the tool's own code page 932, which every platform has (Qt on
    // Windows has no converter for it).
    bool shiftJis_ = false;
    QStringDecoder codePage_{QStringDecoder::Latin1};
};

// Texts for a file of a given version and code page, as its own programs write them: UTF-8 from
// AC1021 on; before, the code page's bytes where it has the character and \U+XXXX where not.
// Control characters go in caret form so that no text breaks the line structure of the file.
class TextEncoder {
public:
    TextEncoder(std::string_view acadver, std::string_view dwgcodepage);
    // For a new drawing: before AC1021 nothing beyond ASCII goes in bytes of a code page, every
    // other character as \U+XXXX (upper case, which every reader takes; a character beyond 16 bits
    // as two escapes, which not every reader takes back).
    static TextEncoder escaping(std::string_view acadver);
    // Fails for what the file cannot hold (a character beyond 16 bits before AC1021).
    std::string encode(QStringView s);
    std::string encode(const std::u16string& s) { return encode(QStringView(s)); }
    bool isUtf8() const { return utf8_; }
    // Whether the byte begins a character of two bytes in the code page.
    bool isLeadByte(unsigned char c) const;

private:
    std::string version_;
    bool utf8_ = false;
    bool escapeAll_ = false;
    QByteArray codecName_;
    bool shiftJis_ = false;
    QStringEncoder codePage_;
    QStringDecoder back_;
};

// The model's single alignment code against DXF's horizontal (72) and vertical (73, 74) groups.
int alignmentFromDxf(int horizontal, int vertical);
std::pair<int, int> alignmentToDxf(int alignment);

} // namespace drawserver::dxf
