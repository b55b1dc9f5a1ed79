#include "editor/TextEditor.h"

#include "common/Fonts.h"
#include "editor/TextEditorAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>

namespace ordanex {

namespace {

const QColor TextColour(Qt::white);
const QColor GroundColour(0x1e, 0x1e, 0x1e);
const QColor GutterGround(0x2b, 0x2b, 0x2b);
const QColor GutterNumber(0x8a, 0x8a, 0x8a);
constexpr int TabWidthInSpaces = 4;
// Room between the gutter and the text, and above the first line.
constexpr int TextLeft = 4;
constexpr int TextTop = 2;
// Lines are laid out without wrapping on a line this wide.
constexpr qreal NoWrapWidth = 1e7;

QFont editorFont()
{
    return gothicFont(15);
}

TextCoord toCoord(LinePos p)
{
    return TextCoord{p.x + 1, p.y + 1};
}

LinePos toPos(TextCoord c)
{
    return LinePos{c.y - 1, c.x - 1};
}

QString withShortcut(const char* text, QKeySequence::StandardKey key)
{
    QString caption = QCoreApplication::translate("QWidgetTextControl", text);
    const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!keys.isEmpty())
        caption += u'\t' + keys;
    return caption;
}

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

TextEditor::TextEditor(QWidget* parent) : QAbstractScrollArea(parent), gutter_(new LineNumberGutter(this))
{
    installTextEditorAccessible();
    setFont(editorFont());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, TextColour);
    colours.setColor(QPalette::Base, GroundColour);
    setPalette(colours);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(1);
    setTabInsertsTab(false);
    updateMetrics();
}

TextEditor::~TextEditor() = default;

void TextEditor::setTabInsertsTab(bool on)
{
    tabInsertsTab_ = on;
    setFocusPolicy(on ? Qt::ClickFocus : Qt::StrongFocus);
}

bool TextEditor::focusNextPrevChild(bool next)
{
    if (tabInsertsTab_)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- text -------------------------------------------------------------------------------------

QStringList TextEditor::lines() const
{
    return model_.isEmpty() ? QStringList() : model_.lines();
}

int TextEditor::lineCount() const
{
    return model_.isEmpty() ? 0 : model_.count();
}

QString TextEditor::line(int y) const
{
    if (y < 1 || y > lineCount())
        return QString();
    return model_.at(y - 1);
}

QString TextEditor::toPlainText() const
{
    return model_.lines().join(u'\n');
}

void TextEditor::setLines(const QStringList& lines)
{
    const QString before = textForAssistiveTools();
    model_.setLines(lines, LineModel::Selection{anchor_, caret_});
    caret_ = anchor_ = LinePos{};
    model_.setSelectionAfter(LineModel::Selection{});
    wholeTextChanged(before);
}

void TextEditor::replaceLinesWithoutUndo(const QStringList& lines, LineModel::Breaks breaks)
{
    const QString before = textForAssistiveTools();
    model_.resetLines(lines, breaks);
    caret_ = anchor_ = LinePos{};
    wholeTextChanged(before);
}

QString TextEditor::textForAssistiveTools() const
{
    return QAccessible::isActive() ? toPlainText() : QString();
}

void TextEditor::wholeTextChanged(const QString& before)
{
    if (QAccessible::isActive())
        notifyTextChange(0, before, toPlainText());
    edited(LinePos{});
}

void TextEditor::replaceSelection(const QString& text, bool typing)
{
    const LinePos from = std::min(anchor_, caret_);
    const LinePos to = std::max(anchor_, caret_);
    const bool tell = QAccessible::isActive();
    const QString removed = tell ? model_.text(from, to) : QString();
    const qsizetype offset = tell ? model_.offsetOf(from) : 0;
    const LinePos end = model_.replace(from, to, text, LineModel::Selection{anchor_, caret_}, typing);
    caret_ = anchor_ = end;
    if (tell)
        notifyTextChange(offset, removed, model_.text(from, end));
    edited(from);
}

void TextEditor::insertPlainText(const QString& text)
{
    replaceSelection(text, false);
}

void TextEditor::replaceRange(qsizetype start, qsizetype end, const QString& text)
{
    anchor_ = model_.posOf(start);
    caret_ = model_.posOf(end);
    replaceSelection(text, false);
}

void TextEditor::edited(LinePos changedFrom)
{
    Q_UNUSED(changedFrom);
    preferredX_ = -1;
    updateGutterWidth();
    updateScrollBars();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    gutter_->update();
    caretMoved();
}

void TextEditor::notifyTextChange(qsizetype offset, const QString& removed, const QString& inserted)
{
    QAccessibleTextUpdateEvent event(this, int(offset), removed, inserted);
    QAccessible::updateAccessibility(&event);
}

// --- caret and selection ----------------------------------------------------------------------

int TextEditor::caretY() const
{
    return caret_.y + 1;
}

void TextEditor::setCaretY(int y)
{
    setCaretXY(TextCoord{caretXY().x, y});
}

TextCoord TextEditor::caretXY() const
{
    return toCoord(caret_);
}

void TextEditor::setCaretXY(TextCoord place)
{
    select(model_.clamp(toPos(place)), model_.clamp(toPos(place)));
}

TextCoord TextEditor::blockBegin() const
{
    return toCoord(std::min(anchor_, caret_));
}

TextCoord TextEditor::blockEnd() const
{
    return toCoord(std::max(anchor_, caret_));
}

void TextEditor::setBlockBegin(TextCoord place)
{
    const bool caretAtBegin = selectionAvailable() && caret_ < anchor_;
    const LinePos begin = model_.clamp(toPos(place));
    const LinePos end = std::max(begin, std::max(anchor_, caret_));
    caretAtBegin ? select(end, begin) : select(begin, end);
}

void TextEditor::setBlockEnd(TextCoord place)
{
    const bool caretAtBegin = selectionAvailable() && caret_ < anchor_;
    const LinePos end = model_.clamp(toPos(place));
    const LinePos begin = std::min(end, std::min(anchor_, caret_));
    caretAtBegin ? select(end, begin) : select(begin, end);
}

QString TextEditor::selectedText() const
{
    return model_.text(std::min(anchor_, caret_), std::max(anchor_, caret_), QChar::ParagraphSeparator);
}

void TextEditor::select(LinePos anchor, LinePos caret)
{
    anchor_ = model_.clamp(anchor);
    caret_ = model_.clamp(caret);
    preferredX_ = -1;
    model_.closeMerge();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
    caretMoved();
}

void TextEditor::moveCaret(LinePos to, bool keepAnchor)
{
    const int preferred = preferredX_;
    select(keepAnchor ? anchor_ : to, to);
    preferredX_ = preferred;
}

void TextEditor::caretMoved()
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (!QAccessible::isActive())
        return;
    if (selectionAvailable()) {
        QAccessibleTextSelectionEvent event(this, int(model_.offsetOf(std::min(anchor_, caret_))),
                                            int(model_.offsetOf(std::max(anchor_, caret_))));
        event.setCursorPosition(int(model_.offsetOf(caret_)));
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(this, int(model_.offsetOf(caret_)));
        QAccessible::updateAccessibility(&event);
    }
}

void TextEditor::selectAll()
{
    select(LinePos{}, LinePos{model_.count() - 1, int(model_.lines().back().size())});
}

void TextEditor::refresh()
{
    viewport()->update();
    gutter_->update();
}

int TextEditor::positionOf(TextCoord place) const
{
    if (place.y < 1)
        return 0;
    return int(model_.offsetOf(model_.clamp(toPos(place))));
}

TextCoord TextEditor::placeOf(int position) const
{
    return toCoord(model_.posOf(position));
}

// --- search -----------------------------------------------------------------------------------

int TextEditor::searchReplace(const QString& search, const QString& replace, SearchOptions options)
{
    if (model_.isEmpty())
        return 0;
    const StringListLines source(model_.lines());
    const EditorPlace place{caretXY(), blockBegin(), blockEnd()};
    const LineModel::Selection before{anchor_, caret_};
    if (options.testFlag(ssoReplace) && options.testFlag(ssoReplaceAll)) {
        LinesReplacement r = replaceAllLines(source, search, replace, options, searchEngine_, place);
        if (r.count == 0)
            return 0;
        const LinePos caret = toPos(r.caret);
        const QString old = textForAssistiveTools();
        model_.replaceLines(r.first, r.oldCount, std::move(r.newLines), before, LineModel::Selection{caret, caret});
        caret_ = anchor_ = model_.clamp(caret);
        wholeTextChanged(old);
        return r.count;
    }
    const SearchOutcome outcome = searchText(source, search, replace, options, searchEngine_, place);
    if (outcome.count == 0)
        return 0;
    if (!outcome.replaces) {
        if (options.testFlag(ssoBackwards))
            select(toPos(outcome.end), toPos(outcome.begin));
        else
            select(toPos(outcome.begin), toPos(outcome.end));
        return outcome.count;
    }
    anchor_ = toPos(outcome.begin);
    caret_ = toPos(outcome.end);
    replaceSelection(outcome.newText, false);
    setCaretXY(outcome.caret);
    model_.setSelectionAfter(LineModel::Selection{caret_, caret_});
    return outcome.count;
}

// --- undo and the clipboard -------------------------------------------------------------------

void TextEditor::undo()
{
    if (!model_.canUndo())
        return;
    const QString before = textForAssistiveTools();
    const LineModel::Selection s = model_.undo();
    anchor_ = s.anchor;
    caret_ = s.caret;
    wholeTextChanged(before);
}

void TextEditor::redo()
{
    if (!model_.canRedo())
        return;
    const QString before = textForAssistiveTools();
    const LineModel::Selection s = model_.redo();
    anchor_ = s.anchor;
    caret_ = s.caret;
    wholeTextChanged(before);
}

void TextEditor::copy()
{
    if (selectionAvailable())
        QGuiApplication::clipboard()->setText(model_.text(anchor_, caret_));
}

void TextEditor::cut()
{
    if (!selectionAvailable())
        return;
    copy();
    replaceSelection(QString(), false);
}

void TextEditor::paste()
{
    insertFromMimeData(QGuiApplication::clipboard()->mimeData());
}

bool TextEditor::canInsertFromMimeData(const QMimeData* source) const
{
    if (!source)
        return false;
    // Dropped files belong to the main window, which loads them; the editor must not paste their paths.
    if (source->hasUrls()) {
        const QList<QUrl> urls = source->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
            return false;
    }
    return source->hasText();
}

void TextEditor::insertFromMimeData(const QMimeData* source)
{
    if (canInsertFromMimeData(source))
        replaceSelection(source->text(), false);
}

// --- layout -----------------------------------------------------------------------------------

void TextEditor::updateMetrics()
{
    const QFontMetrics metrics(font());
    lineHeight_ = std::max(1, metrics.lineSpacing());
    tabStop_ = metrics.horizontalAdvance(QLatin1Char(' ')) * TabWidthInSpaces;
    gutterDigits_ = 0;
    updateGutterWidth();
    updateScrollBars();
}

std::unique_ptr<QTextLayout> TextEditor::layoutLine(int y) const
{
    auto layout = std::make_unique<QTextLayout>(model_.at(y), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tabStop_);
    layout->setTextOption(option);
    if (y == caret_.y && !preedit_.isEmpty()) {
        layout->setPreeditArea(caret_.x, preedit_);
        layout->setFormats(preeditFormats_);
    }
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(NoWrapWidth);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

int TextEditor::firstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int TextEditor::visibleLineCount() const
{
    return std::max(1, (viewport()->height() - TextTop) / lineHeight_);
}

int TextEditor::lineTop(int y) const
{
    return TextTop + (y - firstVisibleLine()) * lineHeight_;
}

int TextEditor::xOf(LinePos p) const
{
    const auto layout = layoutLine(p.y);
    int at = p.x;
    if (p == caret_ && !preedit_.isEmpty())
        at += preeditCursor_;
    return TextLeft + qRound(layout->lineAt(0).cursorToX(at)) - horizontalScrollBar()->value();
}

LinePos TextEditor::posAt(QPoint point) const
{
    const int y = std::clamp(firstVisibleLine() + (point.y() - TextTop) / lineHeight_, 0, model_.count() - 1);
    const int offsetY = point.y() < TextTop ? std::max(0, firstVisibleLine() - 1) : y;
    const auto layout = layoutLine(offsetY);
    const qreal x = point.x() - TextLeft + horizontalScrollBar()->value();
    const int column = layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    return model_.clamp(LinePos{offsetY, column});
}

QRect TextEditor::cursorRect() const
{
    return QRect(xOf(caret_), lineTop(caret_.y), 1, lineHeight_);
}

QRect TextEditor::cursorRect(TextCoord place) const
{
    const LinePos p = model_.clamp(toPos(place));
    return QRect(xOf(p), lineTop(p.y), 1, lineHeight_);
}

void TextEditor::updateScrollBars()
{
    const int visible = visibleLineCount();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, model_.count() - visible));
    vertical->setPageStep(visible);
    // The width of the longest line is estimated from its length; painting a wider line widens it.
    const QFontMetrics metrics(font());
    contentWidth_ = model_.longestLine() * metrics.averageCharWidth() + 2 * TextLeft;
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
}

void TextEditor::ensureCaretVisible()
{
    QScrollBar* vertical = verticalScrollBar();
    const int first = vertical->value();
    const int visible = visibleLineCount();
    if (caret_.y < first)
        vertical->setValue(caret_.y);
    else if (caret_.y >= first + visible)
        vertical->setValue(caret_.y - visible + 1);

    QScrollBar* horizontal = horizontalScrollBar();
    const int x = xOf(caret_) + horizontal->value();
    const int width = viewport()->width();
    if (x - TextLeft < horizontal->value()) {
        horizontal->setValue(std::max(0, x - TextLeft - width / 4));
    } else if (x + TextLeft > horizontal->value() + width) {
        if (x + TextLeft > horizontal->maximum() + width)
            horizontal->setMaximum(x + TextLeft + width / 4 - width);
        horizontal->setValue(x + TextLeft - width + width / 4);
    }
}

int TextEditor::gutterWidth() const
{
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * gutterDigits_;
}

void TextEditor::updateGutterWidth()
{
    int digits = 2;
    for (int n = model_.count(); n >= 100; n /= 10)
        ++digits;
    if (digits == gutterDigits_)
        return;
    gutterDigits_ = digits;
    setViewportMargins(gutterWidth(), 0, 0, 0);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
}

// --- painting ---------------------------------------------------------------------------------

void TextEditor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const LinePos selBegin = std::min(anchor_, caret_);
    const LinePos selEnd = std::max(anchor_, caret_);
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    const int left = TextLeft - horizontalScrollBar()->value();
    const int bottom = event->rect().bottom();
    int widest = 0;
    for (int y = firstVisibleLine(); y < model_.count(); ++y) {
        const int top = lineTop(y);
        if (top > bottom)
            break;
        if (top + lineHeight_ < event->rect().top())
            continue;
        const auto layout = layoutLine(y);
        QList<QTextLayout::FormatRange> selections;
        if (selectionAvailable() && y >= selBegin.y && y <= selEnd.y) {
            const int from = y == selBegin.y ? selBegin.x : 0;
            const int to = y == selEnd.y ? selEnd.x : int(model_.at(y).size());
            if (to > from)
                selections.append(QTextLayout::FormatRange{from, to - from, selected});
            if (y < selEnd.y) {
                // The selected line break shows as a space's width after the line.
                const qreal end = layout->lineAt(0).naturalTextWidth();
                painter.fillRect(QRectF(left + end, top, fontMetrics().horizontalAdvance(u' '), lineHeight_),
                                 palette().brush(QPalette::Highlight));
            }
        }
        layout->draw(&painter, QPointF(left, top), selections);
        widest = std::max(widest, qRound(layout->lineAt(0).naturalTextWidth()));
        if (y == caret_.y && caretShown_ && hasFocus())
            layout->drawCursor(&painter, QPointF(left, top), caret_.x + (preedit_.isEmpty() ? 0 : preeditCursor_), 1);
        if (dropCaret_.y == y)
            layout->drawCursor(&painter, QPointF(left, top), dropCaret_.x, 2);
    }
    if (widest + 2 * TextLeft > contentWidth_) {
        contentWidth_ = widest + 2 * TextLeft;
        horizontalScrollBar()->setRange(0, std::max(0, contentWidth_ - viewport()->width()));
    }
}

void TextEditor::paintGutter(QPaintEvent* event)
{
    QPainter painter(gutter_);
    painter.fillRect(event->rect(), GutterGround);
    if (model_.isEmpty())
        return;
    painter.setPen(GutterNumber);
    painter.setFont(font());
    const int right = gutter_->width() - 4;
    for (int y = firstVisibleLine(); y < model_.count(); ++y) {
        const int top = lineTop(y);
        if (top > event->rect().bottom())
            break;
        painter.drawText(0, top, right, lineHeight_, Qt::AlignRight | Qt::AlignVCenter, QString::number(y + 1));
    }
}

void TextEditor::scrollContentsBy(int, int)
{
    viewport()->update();
    gutter_->update();
}

void TextEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const QRect area = contentsRect();
    gutter_->setGeometry(area.left(), area.top(), gutterWidth(), area.height());
    updateScrollBars();
}

void TextEditor::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
}

void TextEditor::restartBlink()
{
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update(QRect(0, lineTop(caret_.y), viewport()->width(), lineHeight_));
}

void TextEditor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void TextEditor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    viewport()->update();
}

// --- keys -------------------------------------------------------------------------------------

LinePos TextEditor::characterStep(LinePos from, bool forward) const
{
    const QString& text = model_.at(from.y);
    if (forward) {
        if (from.x >= text.size())
            return from.y + 1 < model_.count() ? LinePos{from.y + 1, 0} : from;
        const bool pair =
            from.x + 1 < text.size() && text[from.x].isHighSurrogate() && text[from.x + 1].isLowSurrogate();
        return LinePos{from.y, from.x + (pair ? 2 : 1)};
    }
    if (from.x == 0)
        return from.y > 0 ? LinePos{from.y - 1, int(model_.at(from.y - 1).size())} : from;
    const bool pair = from.x >= 2 && text[from.x - 1].isLowSurrogate() && text[from.x - 2].isHighSurrogate();
    return LinePos{from.y, from.x - (pair ? 2 : 1)};
}

LinePos TextEditor::wordEdge(LinePos from, bool forward) const
{
    const QString& text = model_.at(from.y);
    if (forward ? from.x >= text.size() : from.x == 0)
        return characterStep(from, forward);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(from.x);
    for (;;) {
        const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (at < 0)
            return LinePos{from.y, forward ? int(text.size()) : 0};
        // Stop at the start of a word going either way, and at the line's end.
        if (at == text.size() || at == 0 || finder.boundaryReasons().testFlag(QTextBoundaryFinder::StartOfItem))
            return LinePos{from.y, int(at)};
    }
}

bool TextEditor::moveByKey(QKeyEvent* event)
{
    struct Move {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int kind;
    };
    enum { Next, Prev, NextWord, PrevWord, Down, Up, Home, End, Top, Bottom, PageDown, PageUp };
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Next},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Prev},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PrevWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Home},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, End},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Top},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Bottom},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
    };
    for (const Move& m : moves) {
        const bool extend = event->matches(m.select);
        if (!extend && !event->matches(m.move))
            continue;
        LinePos to = caret_;
        int lines = 0;
        switch (m.kind) {
        case Next:
            to = !extend && selectionAvailable() ? std::max(anchor_, caret_) : characterStep(caret_, true);
            break;
        case Prev:
            to = !extend && selectionAvailable() ? std::min(anchor_, caret_) : characterStep(caret_, false);
            break;
        case NextWord:
            to = wordEdge(caret_, true);
            break;
        case PrevWord:
            to = wordEdge(caret_, false);
            break;
        case Down:
            lines = 1;
            break;
        case Up:
            lines = -1;
            break;
        case PageDown:
            lines = visibleLineCount();
            break;
        case PageUp:
            lines = -visibleLineCount();
            break;
        case Home:
            to = LinePos{caret_.y, 0};
            break;
        case End:
            to = LinePos{caret_.y, int(model_.at(caret_.y).size())};
            break;
        case Top:
            to = LinePos{};
            break;
        case Bottom:
            to = LinePos{model_.count() - 1, int(model_.lines().back().size())};
            break;
        }
        if (lines != 0) {
            if (preferredX_ < 0)
                preferredX_ = xOf(caret_) + horizontalScrollBar()->value() - TextLeft;
            const int y = std::clamp(caret_.y + lines, 0, model_.count() - 1);
            if (y == caret_.y)
                to = lines > 0 ? LinePos{y, int(model_.at(y).size())} : LinePos{y, 0};
            else
                to = LinePos{y, layoutLine(y)->lineAt(0).xToCursor(preferredX_, QTextLine::CursorBetweenCharacters)};
            if (m.kind == PageDown || m.kind == PageUp)
                verticalScrollBar()->setValue(verticalScrollBar()->value() + lines);
            moveCaret(to, extend);
        } else {
            preferredX_ = -1;
            moveCaret(to, extend);
            preferredX_ = -1;
        }
        return true;
    }
    return false;
}

bool TextEditor::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The editor's own keys win over the window's shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const bool typing = !key->text().isEmpty() && key->text().front().isPrint()
            && (mods == Qt::NoModifier || mods == (Qt::ControlModifier | Qt::AltModifier));
        if (typing || key == QKeySequence::Copy || key == QKeySequence::Cut || key == QKeySequence::Paste
            || key == QKeySequence::Undo || key == QKeySequence::Redo || key == QKeySequence::SelectAll
            || key == QKeySequence::Delete || key == QKeySequence::DeleteStartOfWord
            || key == QKeySequence::DeleteEndOfWord || key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Home
            || key->key() == Qt::Key_End || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right
            || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TextEditor::keyPressEvent(QKeyEvent* event)
{
    if (moveByKey(event))
        return;
    if (event == QKeySequence::Undo) {
        undo();
    } else if (event == QKeySequence::Redo) {
        redo();
    } else if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::Delete || event->key() == Qt::Key_Backspace
               || event == QKeySequence::DeleteEndOfWord || event == QKeySequence::DeleteStartOfWord) {
        if (!selectionAvailable()) {
            LinePos other;
            if (event == QKeySequence::DeleteEndOfWord)
                other = wordEdge(caret_, true);
            else if (event == QKeySequence::DeleteStartOfWord)
                other = wordEdge(caret_, false);
            else
                other = characterStep(caret_, event == QKeySequence::Delete);
            anchor_ = other;
        }
        if (selectionAvailable())
            replaceSelection(QString(), false);
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        replaceSelection(QStringLiteral("\n"), false);
    } else if (event->key() == Qt::Key_Tab && tabInsertsTab_ && !(event->modifiers() & Qt::ControlModifier)) {
        replaceSelection(QStringLiteral("\t"), true);
    } else {
        const QString text = event->text();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        const bool control = mods.testFlag(Qt::ControlModifier) && !mods.testFlag(Qt::AltModifier);
        if (text.isEmpty() || !text.front().isPrint() || control) {
            event->ignore();
            return;
        }
        replaceSelection(text, true);
    }
    event->accept();
}

void TextEditor::keyReleaseEvent(QKeyEvent* event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    // A held key repeats its press; the release that counts is the last one.
    if (!event->isAutoRepeat())
        emit keyReleased(event->key());
}

// --- the mouse --------------------------------------------------------------------------------

void TextEditor::mousePressEvent(QMouseEvent* event)
{
    const LinePos at = posAt(event->position().toPoint());
    if (event->button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
            select(at, at);
            insertFromMimeData(clipboard->mimeData(QClipboard::Selection));
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        // A right click inside the selection keeps it for the context menu.
        if (!(selectionAvailable() && at >= std::min(anchor_, caret_) && at <= std::max(anchor_, caret_)))
            select(at, at);
        return;
    }
    pressed_ = true;
    pressPoint_ = event->position().toPoint();
    const bool inSelection = selectionAvailable() && at > std::min(anchor_, caret_) && at < std::max(anchor_, caret_);
    dragCandidate_ = inSelection && !(event->modifiers() & Qt::ShiftModifier);
    if (!dragCandidate_)
        select(event->modifiers() & Qt::ShiftModifier ? anchor_ : at, at);
}

void TextEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (dragCandidate_) {
        if ((point - pressPoint_).manhattanLength() < QApplication::startDragDistance())
            return;
        dragCandidate_ = false;
        pressed_ = false;
        auto* data = new QMimeData;
        data->setText(model_.text(anchor_, caret_));
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        droppedHere_ = false;
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        if (done == Qt::MoveAction && !droppedHere_)
            replaceSelection(QString(), false);
        return;
    }
    const LinePos at = posAt(point);
    select(anchor_, at);
}

void TextEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (dragCandidate_)
            select(posAt(event->position().toPoint()), posAt(event->position().toPoint()));
        dragCandidate_ = false;
        pressed_ = false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (selectionAvailable() && clipboard->supportsSelection())
            clipboard->setText(model_.text(anchor_, caret_), QClipboard::Selection);
        emit clicked();
    }
}

void TextEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const LinePos at = posAt(event->position().toPoint());
    const QString& text = model_.at(at.y);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(at.x);
    qsizetype start = finder.isAtBoundary() && at.x < text.size() ? at.x : finder.toPreviousBoundary();
    finder.setPosition(at.x);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = text.size();
    select(LinePos{at.y, int(start)}, LinePos{at.y, int(end)});
    pressed_ = false;
}

void TextEditor::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const bool selection = selectionAvailable();
    menu.addAction(withShortcut("&Undo", QKeySequence::Undo), this, &TextEditor::undo)->setEnabled(isUndoAvailable());
    menu.addAction(withShortcut("&Redo", QKeySequence::Redo), this, &TextEditor::redo)->setEnabled(isRedoAvailable());
    menu.addSeparator();
    menu.addAction(withShortcut("Cu&t", QKeySequence::Cut), this, &TextEditor::cut)->setEnabled(selection);
    menu.addAction(withShortcut("&Copy", QKeySequence::Copy), this, &TextEditor::copy)->setEnabled(selection);
    menu.addAction(withShortcut("&Paste", QKeySequence::Paste), this, &TextEditor::paste)
        ->setEnabled(canInsertFromMimeData(QGuiApplication::clipboard()->mimeData()));
    menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this,
                   [this] { replaceSelection(QString(), false); })
        ->setEnabled(selection);
    menu.addSeparator();
    menu.addAction(withShortcut("Select All", QKeySequence::SelectAll), this, &TextEditor::selectAll)
        ->setEnabled(!model_.isEmpty());
    menu.exec(event->globalPos());
}

// --- drag and drop ----------------------------------------------------------------------------

void TextEditor::dragEnterEvent(QDragEnterEvent* event)
{
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void TextEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    dropCaret_ = posAt(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void TextEditor::dragLeaveEvent(QDragLeaveEvent*)
{
    dropCaret_ = LinePos{-1, -1};
    viewport()->update();
}

void TextEditor::dropEvent(QDropEvent* event)
{
    dropCaret_ = LinePos{-1, -1};
    if (!canInsertFromMimeData(event->mimeData())) {
        event->ignore();
        return;
    }
    LinePos at = posAt(event->position().toPoint());
    const QString text = event->mimeData()->text();
    const LinePos selBegin = std::min(anchor_, caret_);
    const LinePos selEnd = std::max(anchor_, caret_);
    const bool moveHere = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (moveHere && at >= selBegin && at <= selEnd) {
        event->ignore();
        viewport()->update();
        return;
    }
    model_.beginGroup();
    if (moveHere) {
        droppedHere_ = true;
        // The text leaves its place first; a drop after it moves up by what left.
        const qsizetype dropOffset = model_.offsetOf(at);
        const qsizetype removed = model_.offsetOf(selEnd) - model_.offsetOf(selBegin);
        const bool after = at > selEnd;
        replaceSelection(QString(), false);
        at = model_.posOf(after ? dropOffset - removed : dropOffset);
    }
    select(at, at);
    replaceSelection(text, false);
    model_.endGroup();
    select(at, caret_);
    event->acceptProposedAction();
}

// --- input methods ----------------------------------------------------------------------------

void TextEditor::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const int start = std::max(0, caret_.x + event->replacementStart());
        anchor_ = model_.clamp(LinePos{caret_.y, start});
        caret_ = model_.clamp(LinePos{caret_.y, start + event->replacementLength()});
    }
    if (!event->commitString().isEmpty() || (selectionAvailable() && event->replacementLength() > 0))
        replaceSelection(event->commitString(), true);
    preedit_ = event->preeditString();
    preeditCursor_ = int(preedit_.size());
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = a.start;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            if (format.isValid())
                preeditFormats_.append(QTextLayout::FormatRange{caret_.x + a.start, a.length, format});
        }
    }
    if (preeditFormats_.isEmpty() && !preedit_.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        preeditFormats_.append(QTextLayout::FormatRange{caret_.x, int(preedit_.size()), underline});
    }
    ensureCaretVisible();
    viewport()->update();
    event->accept();
}

QVariant TextEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QPoint offset = viewport()->geometry().topLeft();
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return cursorRect().translated(offset);
    case Qt::ImAnchorRectangle:
        return cursorRect(toCoord(anchor_)).translated(offset);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return caret_.x;
    case Qt::ImAnchorPosition:
        return anchor_.y == caret_.y ? anchor_.x : caret_.x;
    case Qt::ImSurroundingText:
        return model_.at(caret_.y);
    case Qt::ImCurrentSelection:
        return anchor_.y == caret_.y ? model_.text(anchor_, caret_) : QString();
    case Qt::ImAbsolutePosition:
        return qlonglong(model_.offsetOf(caret_));
    case Qt::ImTextBeforeCursor:
        return QStringView(model_.at(caret_.y)).first(caret_.x).toString();
    case Qt::ImTextAfterCursor:
        return QStringView(model_.at(caret_.y)).sliced(caret_.x).toString();
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImReadOnly:
        return false;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

} // namespace ordanex
