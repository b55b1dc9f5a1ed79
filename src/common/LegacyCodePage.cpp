#include "common/TextEncoding.h"

#include "common/CodePage932.h"
#include "text/Simd.h"

#include <QList>

#include <algorithm>
#include <vector>

namespace ordanex {

namespace {

// Code page 932 as a table of the platform converter's answers, one character at a time, with
// one rule for what the code page does not map, so that every platform decodes alike: a byte
// that is neither a character nor a lead byte, a pair that maps to nothing, a lead byte
// without a trail (the trail byte then read anew) and a lead byte at the end each decode to
// U+FFFD.
class LegacyTable {
public:
    static const LegacyTable& instance()
    {
        static const LegacyTable table;
        return table;
    }

    QString decode(QByteArrayView bytes) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        QString out(n, Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        qsizetype i = 0;
        while (i < n) {
#if ORDANEX_SSE2
            // Sixteen ASCII bytes widen to sixteen characters at once.
            const __m128i zero = _mm_setzero_si128();
            while (i + 16 <= n) {
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                if (_mm_movemask_epi8(b) != 0)
                    break;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(b, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(b, zero));
                i += 16;
                o += 16;
            }
            if (i == n)
                break;
#endif
            const unsigned char b = p[i];
            const int lead = leadIndex_[b];
            if (lead < 0) {
                *o++ = singles_[b];
                ++i;
            } else if (i + 1 < n && isTrail(p[i + 1])) {
                *o++ = pairs_[size_t(lead) * 256 + p[i + 1]];
                i += 2;
            } else {
                *o++ = QChar::ReplacementCharacter;
                ++i;
            }
        }
        out.truncate(o - reinterpret_cast<const char16_t*>(out.constData()));
        return out;
    }

private:
    static bool isLead(int b)
    {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    }
    static bool isTrail(int b)
    {
        return b >= 0x40 && b <= 0xFC && b != 0x7F;
    }
    // The half-width kana; ASCII is itself (a converter may swap control characters around),
    // and the rest of the single bytes are no characters here (some converters give them
    // private or control characters of their own).
    static bool isKana(int b)
    {
        return b >= 0xA1 && b <= 0xDF;
    }

    // One character of the converter per piece of `pieces`, each piece one character's bytes;
    // a piece the converter refuses decodes to U+FFFD.
    static void decodePieces(const QList<QByteArray>& pieces, char16_t* out)
    {
        // Most calls answer a whole lead byte's pairs at once.
        const QByteArray all = pieces.join();
        if (const auto d = decodeCodePage932Exactly(all); d && d->size() == pieces.size()) {
            for (QChar c : *d)
                *out++ = c.unicode();
            return;
        }
        for (const QByteArray& piece : pieces) {
            const auto d = decodeCodePage932Exactly(piece);
            *out++ = d && d->size() == 1 ? d->front().unicode() : char16_t(QChar::ReplacementCharacter);
        }
    }

    LegacyTable()
    {
        std::fill(std::begin(leadIndex_), std::end(leadIndex_), -1);
        std::fill(std::begin(singles_), std::end(singles_), char16_t(QChar::ReplacementCharacter));
        for (int b = 0; b < 0x80; ++b)
            singles_[b] = char16_t(b);
        QList<QByteArray> singles;
        for (int b = 0; b < 256; ++b)
            if (isKana(b))
                singles.append(QByteArray(1, char(b)));
        char16_t decoded[256];
        decodePieces(singles, decoded);
        for (qsizetype k = 0; k < singles.size(); ++k)
            singles_[static_cast<unsigned char>(singles[k][0])] = decoded[k];

        int next = 0;
        for (int lead = 0; lead < 256; ++lead)
            if (isLead(lead))
                leadIndex_[lead] = next++;
        pairs_.assign(size_t(next) * 256, QChar::ReplacementCharacter);
        for (int lead = 0; lead < 256; ++lead) {
            if (!isLead(lead))
                continue;
            QList<QByteArray> pieces;
            QList<int> trails;
            for (int trail = 0; trail < 256; ++trail)
                if (isTrail(trail)) {
                    pieces.append(QByteArray(1, char(lead)) + char(trail));
                    trails.append(trail);
                }
            decodePieces(pieces, decoded);
            for (qsizetype k = 0; k < pieces.size(); ++k) {
                const char16_t c = decoded[k];
                // A converter's stand-ins for an unmapped pair are no characters.
                if (c != 0x1A && !QChar::isSurrogate(c))
                    pairs_[size_t(leadIndex_[lead]) * 256 + trails[k]] = c;
            }
        }
    }

    int leadIndex_[256];
    char16_t singles_[256];
    std::vector<char16_t> pairs_;
};

} // namespace

QString decodeLegacy(QByteArrayView bytes)
{
    return LegacyTable::instance().decode(bytes);
}

} // namespace ordanex
