/*
 * Keeps unwrapped line layouts and, when full, drops the one with the lowest use stamp. A lookup
 * by line number counts only if the text matches too; otherwise a layout is made, laid out and
 * stored. Layouts carry the font and tab stops they were made with, so a new format empties the
 * cache. layoutOnce takes the same two steps, make and layOut, but hands its layout to the caller.
 */
#include "editor/LineLayoutCache.h"

#include "editor/TextEditorParts.h"

#include <QTextOption>

namespace ordanex {

void LineLayoutCache::setFormat(const QFont& font, qreal tabStop, QPaintDevice* device)
{
    if (font == font_ && tabStop == tabStop_ && device == device_)
        return;
    font_ = font;
    tabStop_ = tabStop;
    device_ = device;
    entries_.clear();
}

std::unique_ptr<QTextLayout> LineLayoutCache::make(const QString& text) const
{
    ++laidOut_;
    auto layout = std::make_unique<QTextLayout>(text, font_, device_);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tabStop_);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    return layout;
}

static void layOut(QTextLayout& layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(editorview::NoWrapWidth);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
}

const QTextLayout& LineLayoutCache::layout(int y, QStringView text)
{
    auto found = entries_.find(y);
    if (found != entries_.end()) {
        Entry& entry = found->second;
        if (entry.text == text) {
            entry.used = ++clock_;
            return *entry.layout;
        }
        // The stale entry has to go first: emplace below would leave an existing key as it is.
        entries_.erase(found);
    }
    if (entries_.size() >= capacity_)
        evictOldest();
    const QString copy = text.toString();
    Entry entry{copy, make(copy), ++clock_};
    layOut(*entry.layout);
    return *entries_.emplace(y, std::move(entry)).first->second.layout;
}

std::unique_ptr<QTextLayout> LineLayoutCache::layoutOnce(const QString& text, int preeditAt, const QString& preedit,
                                                         const QList<QTextLayout::FormatRange>& formats) const
{
    // Pending text is set between make and layOut, so that the line is measured with it.
    auto layout = make(text);
    if (!preedit.isEmpty()) {
        layout->setPreeditArea(preeditAt, preedit);
        layout->setFormats(formats);
    }
    layOut(*layout);
    return layout;
}

void LineLayoutCache::evictOldest()
{
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->second.used < oldest->second.used)
            oldest = it;
    // With a capacity of 0 the map can be empty here, and end() must not be erased.
    if (oldest != entries_.end())
        entries_.erase(oldest);
}

} // namespace ordanex
