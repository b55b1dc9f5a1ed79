/*
 * Converts strings between the bytes of DXF groups and UTF-16, and translates alignment codes both
 * ways. TextDecoder first turns bytes into characters by UTF-8, Shift_JIS or a Qt code page and
 * then resolves the escapes; TextEncoder goes character by character and picks raw bytes or an
 * escape for each. The two sides are matched: what encode writes in caret or \U+ form is what
 * unescape takes back. A decoder needs its version and code page set before decode, while an
 * encoder gets both at construction.
 */
#include "DxfText.h"

#include "DxfGroups.h"
#include "QtStrings.h"

#include "common/TextFile.h"

#include <algorithm>
#include <cstdio>

namespace drawserver::dxf {

namespace {

// Some comparisons use data() as a C string, which works because this views a whole literal with
// its terminator.
constexpr std::string_view ShiftJis = "windows-932";

// The code pages of \M+N escapes.
const char* multibyteCodePage(char n)
{
    // A null result for an unknown digit makes unescape leave the escape in the text as it stands.
    switch (n) {
    case '1':
        return "windows-932";
    case '2':
        return "windows-950";
    case '3':
        return "windows-949";
    case '4':
        return "windows-1361";
    case '5':
        return "windows-936";
    default:
        return nullptr;
    }
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

int hex4(QStringView s)
{
    // Only the first four characters are read, and more may follow. "005C" gives 5 * 16 + 12 = 92;
    // -1 marks a failure, since 0 is a valid value.
    if (s.size() < 4)
        return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(s[i]);
        if (h < 0)
            return -1;
        v = v * 16 + h;
    }
    return v;
}

QString unescape(const QString& s)
{
    if (!s.contains(u'\\') && !s.contains(u'^'))
        return s;
    QString out;
    out.reserve(s.size());
    // A single pass that does not look at its own output again. "\U+005CU+0041" therefore becomes
    // the literal text "\U+0041" and not "A", which TextEncoder relies on for escaping
    // backslashes.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const QStringView rest = QStringView(s).mid(i + 1);
        if (c == u'^' && !rest.isEmpty()) {
            // Control characters as ^ and the character 64 above, a caret itself as "^ ".
            const char16_t n = rest[0].unicode();
            if (n == u' ') {
                out += u'^';
                ++i;
                continue;
            }
            // The characters from @ (64) to _ (95) stand for 0 to 31: ^J is 74 - 64 = 10, a line
            // feed. A caret before anything else stays a caret.
            if (n >= u'@' && n <= u'_') {
                out += QChar(char16_t(n - 64));
                ++i;
                continue;
            }
        }
        if (c == u'\\' && rest.size() >= 6 && (rest[0] == u'U' || rest[0] == u'u') && rest[1] == u'+') {
            const int code = hex4(rest.mid(2));
            if (code >= 0) {
                // Halves of a surrogate pair written as two escapes are appended one after the
                // other and so form the character again.
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        if (c == u'\\' && rest.size() >= 7 && (rest[0] == u'M' || rest[0] == u'm') && rest[1] == u'+') {
            // The digit after the plus sign chooses the code page and the four hex digits are the
            // two bytes: \M+182A0 is 82 A0 in code page 932.
            const int code = hex4(rest.mid(3));
            const char* page = multibyteCodePage(rest[2].toLatin1());
            if (code >= 0 && page) {
                const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
                if (std::string_view(page) == ShiftJis) {
                    out += ordanex::decodeLegacy(QByteArrayView(bytes, 2));
                    i += 7;
                    continue;
                }
                QStringDecoder decoder(page);
                // If Qt has no converter for the page, control falls through and the escape is
                // kept as plain text.
                if (decoder.isValid()) {
                    out += decoder.decode(QByteArrayView(bytes, 2));
                    i += 7;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

// Whether the backslash at `i` would read back as the start of a \U+ or \M+ escape; such a
// backslash is written as an escape itself, so that the text reads back as it was.
bool startsEscape(QStringView s, qsizetype i)
{
    // The digits are not checked, so a text like \U+ZZ has its backslash escaped as well and still
    // reads back unchanged.
    return s[i] == u'\\' && i + 2 < s.size() && QStringView(u"UuMm").contains(s[i + 1]) && s[i + 2] == u'+';
}

constexpr char EscapedBackslash[] = "\\U+005C";

} // namespace

QByteArray codecName(std::string_view dwgcodepage)
{
    QString name = QString::fromLatin1(trimmed(dwgcodepage)).toLower();
    // ANSI_1252 becomes windows-1252; a name without the prefix is only trimmed and put in lower
    // case.
    if (name.startsWith(u"ansi_"))
        name = QStringLiteral("windows-") + name.mid(5);
    return name.toLatin1();
}

void TextDecoder::setCodePage(const std::string& dwgcodepage)
{
    const QByteArray name = codecName(dwgcodepage);
    shiftJis_ = name == ShiftJis.data();
    if (shiftJis_)
        return;
    QStringDecoder decoder(name.constData());
    // For a name Qt does not know, the decoder set before stays in use, Latin-1 at first.
    if (decoder.isValid())
        codePage_ = std::move(decoder);
}

std::u16string TextDecoder::decode(std::string_view raw)
{
    // Plain ASCII reads the same in every code page and has no escapes.
    if (std::all_of(raw.begin(), raw.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u > 0 && u < 0x80 && c != '\\' && c != '^';
        }))
        return std::u16string(raw.begin(), raw.end());
    QString s;
    if (utf8_) {
        s = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    } else if (shiftJis_) {
        s = ordanex::decodeLegacy(QByteArrayView(raw.data(), qsizetype(raw.size())));
    } else {
        // Without the reset, an incomplete character at the end of one group could affect the
        // start of the next.
        codePage_.resetState();
        s = codePage_.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
    }
    // Escapes are looked for only after decoding, because in Shift_JIS the byte 5C can be the
    // second half of a character, as in 95 5C, and is no backslash there.
    return qtext::u16(unescape(s));
}

// The members are initialised in the order of their declaration, and several are computed from
// earlier ones, so that order must stay. Versions are compared as strings, which works because
// they have the same form: AC1015 sorts before AC1021.
TextEncoder::TextEncoder(std::string_view acadver, std::string_view dwgcodepage)
    : version_(trimmed(acadver)),
      utf8_(version_ >= "AC1021"),
      codecName_(codecName(dwgcodepage)),
      shiftJis_(codecName_ == ShiftJis.data()),
      codePage_(codecName_.constData()),
      back_(codecName_.constData())
{
    // Both converters fall back together, because encode checks the result of one with the other.
    if (!shiftJis_ && (!codePage_.isValid() || !back_.isValid())) {
        codePage_ = QStringEncoder(QStringEncoder::Latin1);
        back_ = QStringDecoder(QStringDecoder::Latin1);
    }
}

TextEncoder TextEncoder::escaping(std::string_view acadver)
{
    // The code page here only gives the converters a valid name; with escapeAll_ set, encode does
    // not get as far as using them.
    TextEncoder encoder(acadver, "ANSI_1252");
    encoder.escapeAll_ = true;
    return encoder;
}

bool TextEncoder::isLeadByte(unsigned char c) const
{
    if (utf8_)
        return false;
    if (shiftJis_)
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (codecName_ == "windows-936" || codecName_ == "windows-949" || codecName_ == "windows-950"
        || codecName_ == "windows-1361")
        return c >= 0x81 && c <= 0xFE;
    return false;
}

std::string TextEncoder::encode(QStringView s)
{
    std::string out;
    out.reserve(size_t(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // Control characters are shifted up by 64, the reverse of unescape: a line feed, 10, is
        // written as ^J.
        if (c < 0x20) {
            out += '^';
            out += char(c + 64);
            continue;
        }
        // This has to come before the branch for plain ASCII, which would write the backslash as
        // it is.
        if (startsEscape(s, i)) {
            out += EscapedBackslash;
            continue;
        }
        if (c == u'^') {
            out += "^ ";
            continue;
        }
        if (c < 0x7F) {
            out += char(c);
            continue;
        }
        if (utf8_) {
            // A surrogate pair must be converted in one piece, since half of it has no UTF-8 form;
            // the index then skips the second half.
            const qsizetype n = QChar::isHighSurrogate(c) && i + 1 < s.size() ? 2 : 1;
            out += s.mid(i, n).toUtf8().toStdString();
            i += n - 1;
            continue;
        }
        if (escapeAll_) {
            // Exactly large enough: three characters of prefix, four digits and the terminator.
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\U+%04X", unsigned(c));
            out += buffer;
            continue;
        }
        if (QChar::isSurrogate(c)) {
            const char32_t full = i + 1 < s.size() ? QChar::surrogateToUcs4(c, s[i + 1].unicode()) : c;
            fail(QStringLiteral("この図面の版 (%1) には U+%2 の文字を保存できません (変えた文字列から除いてください)")
                     .arg(QString::fromStdString(version_))
                     .arg(QString::number(uint(full), 16).toUpper().rightJustified(4, u'0')));
        }
        // The code page's own bytes where it has the character, else an escape every reader takes.
        const QStringView one = s.mid(i, 1);
        QByteArray bytes;
        bool held = false;
        if (shiftJis_) {
            bytes = ordanex::encodeLegacy(one);
            // The bytes count only if they decode to the same character, so a substitute such as a
            // question mark is noticed and the escape is used instead.
            held = ordanex::decodeLegacy(bytes) == one;
        } else {
            codePage_.resetState();
            back_.resetState();
            bytes = codePage_.encode(one);
            held = !codePage_.hasError() && QString(back_.decode(bytes)) == one;
        }
        if (held) {
            out += bytes.toStdString();
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\U+%04X", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

int alignmentFromDxf(int horizontal, int vertical)
{
    if (horizontal >= 3 && horizontal <= 5)
        return horizontal; // aligned, middle, fit ignore the vertical
    if (horizontal < 0 || horizontal > 2)
        horizontal = 0;
    // The model numbers the rows of three as 0 for the baseline, 6 for vertical 3, 9 for vertical
    // 2 and 12 for vertical 1. Horizontal 1 with vertical 2 gives 10, and alignmentToDxf turns 10
    // back into {1, 2}.
    switch (vertical) {
    case 1:
        return 12 + horizontal;
    case 2:
        return 9 + horizontal;
    case 3:
        return 6 + horizontal;
    default:
        return horizontal;
    }
}

std::pair<int, int> alignmentToDxf(int alignment)
{
    if (alignment >= 0 && alignment <= 5)
        return {alignment, 0};
    if (alignment >= 6 && alignment <= 8)
        return {alignment - 6, 3};
    if (alignment >= 9 && alignment <= 11)
        return {alignment - 9, 2};
    if (alignment >= 12 && alignment <= 14)
        return {alignment - 12, 1};
    // A code outside 0 to 14 falls back to left on the baseline.
    return {0, 0};
}

} // namespace drawserver::dxf
