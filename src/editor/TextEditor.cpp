#include "editor/TextEditor.h"

#include "common/Fonts.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QUrl>

#include <algorithm>

namespace ordanex {

namespace {

const QColor kTextColour(Qt::white);
const QColor kGroundColour(0x1e, 0x1e, 0x1e);
const QColor kGutterGround(0x2b, 0x2b, 0x2b);
const QColor kGutterNumber(0x8a, 0x8a, 0x8a);
constexpr int kTabWidthInSpaces = 4;

QFont editorFont()
{
    return gothicFont(15);
}

// The document's lines for the search. A search that ends near the caret reads a few blocks;
// one that runs on takes the whole text at once, which costs far less than block by block.
class DocumentLines : public LineSource {
public:
    DocumentLines(const QTextDocument* document, int count) : document_(document), count_(count) {}

    int lineCount() const override { return count_; }

    QString line(int index) const override
    {
        if (starts_.isEmpty() && ++blockReads_ > kBlockReads)
            takeWholeText();
        if (!starts_.isEmpty())
            return text_.mid(starts_[index], starts_[index + 1] - starts_[index] - 1);
        if (index == cachedIndex_ + 1 && cached_.isValid())
            cached_ = cached_.next();
        else if (index != cachedIndex_ || !cached_.isValid())
            cached_ = document_->findBlockByNumber(index);
        cachedIndex_ = index;
        return cached_.text();
    }

private:
    static constexpr int kBlockReads = 256;

    void takeWholeText() const
    {
        // Paragraphs are joined by U+2029, and a document position is an index into this text.
        text_ = document_->toRawText();
        starts_.reserve(count_ + 1);
        starts_.append(0);
        for (qsizetype i = text_.indexOf(QChar::ParagraphSeparator); i >= 0;
             i = text_.indexOf(QChar::ParagraphSeparator, i + 1))
            starts_.append(i + 1);
        starts_.append(text_.size() + 1);
    }

    const QTextDocument* document_;
    int count_;
    mutable int blockReads_ = 0;
    mutable QTextBlock cached_;
    mutable int cachedIndex_ = -2;
    mutable QString text_;
    mutable QList<qsizetype> starts_;
};

} // namespace

class LineNumberGutter : public QWidget {
public:
    explicit LineNumberGutter(TextEditor* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { editor_->paintGutter(event); }

private:
    TextEditor* editor_;
};

TextEditor::TextEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , gutter_(new LineNumberGutter(this))
{
    setFont(editorFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, kTextColour);
    colours.setColor(QPalette::Base, kGroundColour);
    setPalette(colours);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabInsertsTab(false);
    applyTabWidth();

    connect(this, &QPlainTextEdit::blockCountChanged, this, &TextEditor::updateGutterWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &TextEditor::updateGutter);
    updateGutterWidth();
}

void TextEditor::setTabInsertsTab(bool on)
{
    tabInsertsTab_ = on;
    setTabChangesFocus(!on);
    setFocusPolicy(on ? Qt::ClickFocus : Qt::StrongFocus);
}

QStringList TextEditor::lines() const
{
    if (document()->isEmpty())
        return {};
    return document()->toRawText().split(QChar::ParagraphSeparator);
}

int TextEditor::lineCount() const
{
    return document()->isEmpty() ? 0 : blockCount();
}

QString TextEditor::line(int y) const
{
    if (y < 1 || y > lineCount())
        return QString();
    return document()->findBlockByNumber(y - 1).text();
}

void TextEditor::setLines(const QStringList& lines)
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    const QString text = lines.join(u'\n');
    if (text.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(text);
    cursor.endEditBlock();
    setCaretXY(TextCoord{1, 1});
}

void TextEditor::replaceLinesWithoutUndo(const QStringList& lines)
{
    // The document starts afresh: neither the old text nor its history stays in memory.
    setPlainText(lines.join(u'\n'));
    setCaretXY(TextCoord{1, 1});
}

int TextEditor::caretY() const
{
    return textCursor().blockNumber() + 1;
}

void TextEditor::setCaretY(int y)
{
    setCaretXY(TextCoord{caretXY().x, y});
}

TextCoord TextEditor::caretXY() const
{
    return placeOf(textCursor().position());
}

void TextEditor::setCaretXY(TextCoord place)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(positionOf(place));
    setTextCursor(cursor);
    ensureCursorVisible();
}

TextCoord TextEditor::blockBegin() const
{
    return placeOf(textCursor().selectionStart());
}

TextCoord TextEditor::blockEnd() const
{
    return placeOf(textCursor().selectionEnd());
}

void TextEditor::setBlockBegin(TextCoord place)
{
    const QTextCursor cursor = textCursor();
    const bool caretAtBegin = cursor.hasSelection() && cursor.position() == cursor.selectionStart();
    const int begin = positionOf(place);
    const int end = std::max(begin, cursor.selectionEnd());
    caretAtBegin ? selectRange(end, begin) : selectRange(begin, end);
}

void TextEditor::setBlockEnd(TextCoord place)
{
    const QTextCursor cursor = textCursor();
    const bool caretAtBegin = cursor.hasSelection() && cursor.position() == cursor.selectionStart();
    const int end = positionOf(place);
    const int begin = std::min(end, cursor.selectionStart());
    caretAtBegin ? selectRange(end, begin) : selectRange(begin, end);
}

void TextEditor::selectRange(int anchor, int position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void TextEditor::refresh()
{
    viewport()->update();
    gutter_->update();
}

int TextEditor::searchReplace(const QString& search, const QString& replace, SearchOptions options)
{
    const DocumentLines source(document(), lineCount());
    const EditorPlace place{caretXY(), blockBegin(), blockEnd()};
    const SearchOutcome outcome = searchText(source, search, replace, options, searchEngine_, place);
    if (outcome.count == 0)
        return 0;
    const int begin = positionOf(outcome.begin);
    const int end = positionOf(outcome.end);
    if (!outcome.replaces) {
        if (options.testFlag(ssoBackwards))
            selectRange(end, begin);
        else
            selectRange(begin, end);
        ensureCursorVisible();
        return outcome.count;
    }
    QTextCursor cursor(document());
    cursor.setPosition(begin);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    if (outcome.newText.isEmpty())
        cursor.removeSelectedText();
    else
        cursor.insertText(outcome.newText);
    cursor.endEditBlock();
    setCaretXY(outcome.caret);
    return outcome.count;
}

int TextEditor::positionOf(TextCoord place) const
{
    const QTextDocument* doc = document();
    if (place.y < 1)
        return 0;
    if (place.y > doc->blockCount())
        return doc->characterCount() - 1;
    const QTextBlock block = doc->findBlockByNumber(place.y - 1);
    return block.position() + std::clamp(place.x - 1, 0, block.length() - 1);
}

TextCoord TextEditor::placeOf(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    return TextCoord{position - block.position() + 1, block.blockNumber() + 1};
}

int TextEditor::gutterWidth() const
{
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * gutterDigits_;
}

void TextEditor::updateGutterWidth()
{
    int digits = 2;
    for (int n = blockCount(); n >= 100; n /= 10)
        ++digits;
    if (digits == gutterDigits_)
        return;
    gutterDigits_ = digits;
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void TextEditor::updateGutter(const QRect& rect, int dy)
{
    if (dy != 0)
        gutter_->scroll(0, dy);
    else
        gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

void TextEditor::paintGutter(QPaintEvent* event)
{
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), kGutterGround);
    painter.setPen(kGutterNumber);
    painter.setFont(font());
    const int lineHeight = fontMetrics().height();
    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber() + 1;
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int right = gutter_->width() - 4;
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, right, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(number));
        block = block.next();
        top = bottom;
        ++number;
    }
}

void TextEditor::applyTabWidth()
{
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * kTabWidthInSpaces);
}

void TextEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

void TextEditor::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        applyTabWidth();
        gutterDigits_ = 0;
        updateGutterWidth();
    }
}

void TextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void TextEditor::keyReleaseEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyReleaseEvent(event);
    // A held key repeats its press; the release that counts is the last one.
    if (!event->isAutoRepeat())
        emit keyReleased(event->key());
}

bool TextEditor::canInsertFromMimeData(const QMimeData* source) const
{
    // Dropped files belong to the main window, which loads them; the editor must not paste their paths.
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
            return false;
    }
    return QPlainTextEdit::canInsertFromMimeData(source);
}

} // namespace ordanex
