#include "partslist/TextWidthMeter.h"

#include <QString>
#include <cmath>

namespace ordanex {

namespace {

constexpr qint16 Unseen = -1;
constexpr qint16 Complex = -2;

// Layout advances are multiples of 1/64 pixel; summing them as integers is exact.
qint16 sixtyFourths(qreal advance)
{
    const qreal units = advance * 64;
    return units >= 0 && units < 32000 && units == std::floor(units) ? qint16(units) : Complex;
}

int roundedPixels(qint64 sixtyFourthsSum)
{
    return int((sixtyFourthsSum + 32) >> 6);
}

// Characters that take one advance of their own: no controls, no combining marks, no
// surrogates, no scripts that are shaped. Latin, Greek, Cyrillic, common symbols and
// punctuation, kana and kanji, full-width and half-width forms.
bool isPlainCodeUnit(char16_t c)
{
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD)
        return false;
    if (c < 0x300)
        return true;
    if ((c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530))
        return true;
    if ((c >= 0x2010 && c < 0x2028) || (c >= 0x2030 && c < 0x205F) || (c >= 0x2100 && c < 0x2600))
        return true;
    if (c >= 0x3000 && c < 0x3400)
        return c != 0x302A && c != 0x302B && c != 0x302C && c != 0x302D && c != 0x3099 && c != 0x309A;
    if ((c >= 0x3400 && c < 0x4DC0) || (c >= 0x4E00 && c < 0xA000) || (c >= 0xF900 && c < 0xFB00))
        return true;
    return c >= 0xFF01 && c < 0xFFF0;
}

} // namespace

TextWidthMeter::TextWidthMeter(const QFont& font)
    : metrics_(font), metricsF_(font), primary_(QRawFont::fromFont(font)), advances_(0x10000, Unseen)
{
    // Kerning or ligatures would make a text narrower or wider than its characters: a probe of
    // the usual pairs tells whether sums can stand for the layout.
    const QString probe =
        QStringLiteral("AVATAR To Wa Yo LT fi ffl r. P, \u90E8\u54C1\u30DC\u30EB\u30C8\u3001\u300C1\u300D");
    qint64 sum = 0;
    bool plain = true;
    for (const QChar c : probe) {
        plain = plain && isSimple(c.unicode());
        sum += advances_[c.unicode()];
    }
    additive_ = plain && roundedPixels(sum) == metrics_.horizontalAdvance(probe)
        && roundedPixels(sum * 4) == metrics_.horizontalAdvance(probe + probe + probe + probe);
}

bool TextWidthMeter::isSimple(char16_t c)
{
    qint16& a = advances_[c];
    if (a == Unseen) {
        // A character the face lacks comes from a fallback font chosen by its neighbours' script.
        a = isPlainCodeUnit(c) && primary_.supportsCharacter(QChar(c))
            ? sixtyFourths(metricsF_.horizontalAdvance(QChar(c)))
            : Complex;
    }
    return a != Complex;
}

int TextWidthMeter::width(QStringView text)
{
    if (text.isEmpty())
        return 0;
    if (additive_) {
        qint64 sum = 0;
        qsizetype i = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            qint16 a = advances_[c];
            if (a < 0) {
                if (!isSimple(c))
                    break;
                a = advances_[c];
            }
            sum += a;
        }
        if (i == text.size())
            return roundedPixels(sum);
    }
    const auto it = textWidths_.constFind(text);
    if (it != textWidths_.cend())
        return *it;
    // A meter kept for many loads forgets its texts now and then rather than grow without end.
    if (measuredTexts_.size() >= 1 << 18) {
        textWidths_.clear();
        measuredTexts_.clear();
    }
    const QString& kept = measuredTexts_.emplace_back(text.toString());
    const int w = metrics_.horizontalAdvance(kept);
    textWidths_.insert(QStringView(kept), w);
    return w;
}

QList<int> measureColumnWidths(const CellStore& cells, int rowCount, int colCount, TextWidthMeter& meter)
{
    QList<int> widths(colCount, 20);
    if (colCount < 1)
        return widths;
    // A row's number measured from digits on the stack: a string for each would cost an
    // allocation per row.
    auto numberWidth = [&](int r) {
        if (r < 1 || r > cells.numberedRows() || cells.numberCellEdited(r))
            return meter.width(cells.cell(0, r));
        char16_t digits[12];
        int at = 12;
        for (unsigned v = unsigned(r); v != 0; v /= 10)
            digits[--at] = char16_t(u'0' + v % 10);
        return meter.width(QStringView(digits + at, 12 - at));
    };
    // Row by row: each row's texts lie together in memory.
    for (int r = 0; r < rowCount; ++r) {
        widths[0] = std::max(widths[0], numberWidth(r) + 40);
        for (int c = 1; c < colCount; ++c)
            widths[c] = std::max(widths[c], meter.width(cells.dataCell(c, r)) + 40);
    }
    return widths;
}

} // namespace ordanex
