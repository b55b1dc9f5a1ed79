#pragma once

#include "partslist/CellStore.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QList>
#include <QRawFont>
#include <QStringView>
#include <deque>
#include <vector>

namespace ordanex {

// Pixel widths of texts in one font, as QFontMetrics::horizontalAdvance gives them, measured
// once per distinct text. Where the font lays out simple text by plain advances (no kerning,
// which a grid's fixed-pitch face has), a text of characters the face itself holds is summed
// from per-character advances instead: a parts list has many distinct texts but few characters.
class TextWidthMeter {
public:
    explicit TextWidthMeter(const QFont& font);

    int width(QStringView text);

    bool sumsAdvances() const { return additive_; }

private:
    bool isSimple(char16_t c);

    QFontMetrics metrics_;
    QFontMetricsF metricsF_;
    QRawFont primary_;
    bool additive_ = false;
    // Per UTF-16 unit: advance in 1/64 pixel, or a negative mark for "not yet seen" and
    // "measure the whole text". Small enough to stay in the processor's cache.
    std::vector<qint16> advances_;
    std::deque<QString> measuredTexts_; // stable storage for the cache's keys
    QHash<QStringView, int> textWidths_;
};

// Each column c: 20 pixels, or its widest text of rows 0..rowCount-1 plus 40 when wider.
QList<int> measureColumnWidths(const CellStore& cells, int rowCount, int colCount, TextWidthMeter& meter);

} // namespace ordanex
