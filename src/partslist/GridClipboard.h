#pragma once

#include <QString>

namespace ordanex {

// The grid's way to the clipboard; tests put a fake in its place.
class GridClipboard {
public:
    virtual ~GridClipboard() = default;
    // False when the clipboard could not be written.
    virtual bool setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

// The application's clipboard; a write counts when the clipboard reads it back.
class SystemClipboard final : public GridClipboard {
public:
    bool setText(const QString& text) override;
    QString text() const override;
};

// Two tries, then silence: a busy clipboard must not interrupt the operator.
bool putTextTwice(GridClipboard& clipboard, const QString& text);

} // namespace ordanex
