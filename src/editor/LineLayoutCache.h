#pragma once

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

namespace ordanex {

// Lines laid out without wrapping, kept by line number while their text, the font and the tab
// stops stay the same: painting, a caret's blink and hit tests reuse them, so that a line of a
// million characters is laid out once, not at every paint.
// An entry holds a copy of its line's text and is used again only for the same text: no edit
// needs to tell the cache.
class LineLayoutCache {
public:
    explicit LineLayoutCache(std::size_t capacity = 256) : capacity_(capacity) {}

    // Drops every layout when the font or the tab stops change.
    void setFormat(const QFont& font, qreal tabStop, QPaintDevice* device);
    // Line y with text `text`, laid out now or earlier. Valid until the next call.
    const QTextLayout& layout(int y, QStringView text);
    // A layout of `text` that is not kept, for a line showing an input method's pending text.
    std::unique_ptr<QTextLayout> layoutOnce(const QString& text, int preeditAt, const QString& preedit,
                                            const QList<QTextLayout::FormatRange>& formats) const;
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    // Layouts made since construction, for tests that show what is reused.
    quint64 laidOut() const { return laidOut_; }

private:
    struct Entry {
        QString text;
        std::unique_ptr<QTextLayout> layout;
        quint64 used = 0;
    };

    std::unique_ptr<QTextLayout> make(const QString& text) const;
    void evictOldest();

    std::unordered_map<int, Entry> entries_;
    std::size_t capacity_;
    QFont font_;
    qreal tabStop_ = 0;
    QPaintDevice* device_ = nullptr;
    quint64 clock_ = 0;
    mutable quint64 laidOut_ = 0;
};

} // namespace ordanex
