// Whole-text operations of the paste area and the work area over 200 000 lines, and some at
// ten times that size. Set ORDANEX_BENCH_TEXT to a path to get the text written there (for
// comparisons by hand), ORDANEX_BENCH_TEXT_LINES to the number of its lines.
#include "common/MemoryPolicy.h"
#include "editor/EditorSearch.h"
#include "editor/TextEditor.h"
#include "work/WorkArea.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <map>

#include <benchmark/benchmark.h>

using namespace ordanex;

namespace {

constexpr int Lines = 200000;

QString pasteLine(int i)
{
    switch (i % 4) {
    case 0:
        return QStringLiteral("  部品 %1 abc-%2 ボルト M%3x20 ").arg(i).arg(i % 997).arg(i % 24);
    case 1:
        return QStringLiteral("ITEM-%1\tnut ABC washer %2").arg(i).arg(i % 13);
    case 2:
        return QStringLiteral("説明テキスト %1 の行 xyz").arg(i);
    default:
        return QString();
    }
}

// The paste text of `count` lines, kept for the process.
const QStringList& pasteLines(int count = Lines)
{
    static std::map<int, QStringList> made;
    QStringList& out = made[count];
    if (out.isEmpty()) {
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out << pasteLine(i);
    }
    return out;
}

// The same text as one string with a break after every line, as the clipboard holds it.
QString pasteText(int count)
{
    QString text;
    text.reserve(qsizetype(count) * 32);
    for (int i = 0; i < count; ++i) {
        text += pasteLine(i);
        text += u'\n';
    }
    return text;
}

// A figure of /proc/self/status in megabytes; 0 where there is none.
double statusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

double peakResidentMegabytes()
{
    return statusMegabytes("VmHWM:");
}

TextEditor& pasteArea()
{
    static TextEditor* editor = [] {
        auto* e = new TextEditor;
        e->resize(600, 400);
        return e;
    }();
    return *editor;
}

void resetPasteArea()
{
    pasteArea().setLines(pasteLines());
    pasteArea().clearUndoHistory();
}

void replaceAllInEditor(benchmark::State& state, SearchEngine engine, const QString& search, const QString& replace)
{
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPasteArea();
        pasteArea().setSearchEngine(engine);
        state.ResumeTiming();
        count = pasteArea().searchReplace(search, replace, ssoReplace | ssoReplaceAll | ssoEntireScope);
    }
    state.counters["replaced"] = count;
}

void BM_ReplaceAllPlain(benchmark::State& state)
{
    replaceAllInEditor(state, SearchEngine::Plain, QStringLiteral("abc"), QStringLiteral("XYZ"));
}
BENCHMARK(BM_ReplaceAllPlain)->Unit(benchmark::kMillisecond);

void BM_ReplaceAllRegex(benchmark::State& state)
{
    replaceAllInEditor(state, SearchEngine::Regex, QStringLiteral("ab(c)"), QStringLiteral("X$1"));
}
BENCHMARK(BM_ReplaceAllRegex)->Unit(benchmark::kMillisecond);

// The engine alone, without the document edit.
void BM_ReplaceAllEngineOnly(benchmark::State& state)
{
    const bool regex = state.range(0) != 0;
    const LineStore source = LineStore::fromStrings(pasteLines());
    for (auto _ : state) {
        const SearchOutcome outcome = searchText(source, regex ? QStringLiteral("ab(c)") : QStringLiteral("abc"),
                                                 regex ? QStringLiteral("X$1") : QStringLiteral("XYZ"),
                                                 ssoReplace | ssoReplaceAll | ssoEntireScope,
                                                 regex ? SearchEngine::Regex : SearchEngine::Plain, EditorPlace{});
        benchmark::DoNotOptimize(outcome.count);
    }
}
BENCHMARK(BM_ReplaceAllEngineOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// F3 from the top to a match near the end.
void BM_FindNearTheEnd(benchmark::State& state)
{
    resetPasteArea();
    pasteArea().setSearchEngine(SearchEngine::Plain);
    for (auto _ : state) {
        pasteArea().setCaretXY(TextCoord{Column{1}, Line{1}});
        benchmark::DoNotOptimize(pasteArea().searchReplace(QStringLiteral("部品 199996 "), {}, SearchOptions()));
    }
}
BENCHMARK(BM_FindNearTheEnd)->Unit(benchmark::kMillisecond);

// Shift+F3 over one line of 20 000 word characters split by a blank every 1 000 (Arg 1) or
// never (Arg 0): the regular expression engine only searches forwards.
void BM_BackwardsRegexLongLine(benchmark::State& state)
{
    QString line;
    for (int i = 0; i < 20000; ++i)
        line += (state.range(0) != 0 && i % 1000 == 999) ? QChar(u' ') : QChar(u'a' + i % 26);
    const QStringList lines{line};
    const LineStore source = LineStore::fromStrings(lines);
    for (auto _ : state) {
        const SearchOutcome outcome = searchText(source, QStringLiteral("\\w+"), {}, ssoBackwards | ssoEntireScope,
                                                 SearchEngine::Regex, EditorPlace{});
        benchmark::DoNotOptimize(outcome.count);
    }
}
BENCHMARK(BM_BackwardsRegexLongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SetLines(benchmark::State& state)
{
    for (auto _ : state) {
        pasteArea().setLines(pasteLines());
        state.PauseTiming();
        pasteArea().clearUndoHistory();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetLines)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state)
{
    resetPasteArea();
    for (auto _ : state)
        benchmark::DoNotOptimize(pasteArea().lines());
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// A keystroke in the filter box: extraction from the paste area into the work area, widgets
// included, with the paste area's lines prepared by the keystrokes before.
void BM_ExtractWithFilter(benchmark::State& state)
{
    resetPasteArea();
    TextEditor workArea;
    WorkLineIndex index;
    extractIntoWorkArea(pasteArea(), QString(), workArea, index);
    for (auto _ : state) {
        extractIntoWorkArea(pasteArea(), QStringLiteral("abc"), workArea, index);
        state.PauseTiming();
        workArea.clearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["kept"] = workArea.lineCount();
}
BENCHMARK(BM_ExtractWithFilter)->Unit(benchmark::kMillisecond);

// The first keystroke after the paste area changed, which prepares its lines.
void BM_ExtractFirstKeystroke(benchmark::State& state)
{
    resetPasteArea();
    TextEditor workArea;
    for (auto _ : state) {
        WorkLineIndex index;
        extractIntoWorkArea(pasteArea(), QStringLiteral("abc"), workArea, index);
        state.PauseTiming();
        index = WorkLineIndex();
        state.ResumeTiming();
    }
    state.counters["kept"] = workArea.lineCount();
}
BENCHMARK(BM_ExtractFirstKeystroke)->Unit(benchmark::kMillisecond);

// Memory of the work area after 50 extractions, one per keystroke in the filter box, as the
// operator types and deletes: what the process holds should not grow with each extraction.
void BM_FiftyExtractionsMemory(benchmark::State& state)
{
    resetPasteArea();
    const QStringList filters{QString(), QStringLiteral("部"), QStringLiteral("部品"), QStringLiteral("部"),
                              QString(), QStringLiteral("i"),  QStringLiteral("it"),   QStringLiteral("i")};
    for (auto _ : state) {
        TextEditor workArea;
        WorkLineIndex index;
        extractIntoWorkArea(pasteArea(), QString(), workArea, index);
        state.counters["rss_first_MB"] = residentMegabytes();
        for (int i = 1; i < 50; ++i)
            extractIntoWorkArea(pasteArea(), filters[i % filters.size()], workArea, index);
        state.counters["rss_after_50_MB"] = residentMegabytes();
        state.counters["peak_MB"] = peakResidentMegabytes();
    }
}
BENCHMARK(BM_FiftyExtractionsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same without widgets: the lines an extraction keeps.
void BM_ExtractWithFilterLinesOnly(benchmark::State& state)
{
    WorkLineIndex index;
    index.update(pasteLines(), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(index.extractLines(QStringLiteral("abc")));
}
BENCHMARK(BM_ExtractWithFilterLinesOnly)->Unit(benchmark::kMillisecond);

void BM_SortWorkLines(benchmark::State& state)
{
    WorkLineIndex index;
    index.update(pasteLines(), 1);
    const QStringList lines = index.extractLines(QString()).toStringList();
    for (auto _ : state)
        benchmark::DoNotOptimize(sortWorkLines(lines));
}
BENCHMARK(BM_SortWorkLines)->Unit(benchmark::kMillisecond);

// ---- ten times the size: compare.sh's rows at 200 000 and 1 000 000 lines --------------------

TextEditor& pasteAreaWith(int lineCount)
{
    TextEditor& editor = pasteArea();
    editor.setLines(pasteLines(lineCount));
    editor.clearUndoHistory();
    return editor;
}

// Replace-all over the whole paste area, plain (Arg 0) or regular expression (Arg 1).
void BM_ReplaceAllLines(benchmark::State& state)
{
    const bool regex = state.range(0) != 0;
    const int lineCount = int(state.range(1));
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TextEditor& editor = pasteAreaWith(lineCount);
        editor.setSearchEngine(regex ? SearchEngine::Regex : SearchEngine::Plain);
        state.ResumeTiming();
        count = editor.searchReplace(regex ? QStringLiteral("ab(c)") : QStringLiteral("abc"),
                                     regex ? QStringLiteral("X$1") : QStringLiteral("XYZ"),
                                     ssoReplace | ssoReplaceAll | ssoEntireScope);
    }
    state.counters["replaced"] = count;
}
BENCHMARK(BM_ReplaceAllLines)
    ->ArgNames({"regex", "lines"})
    ->Args({0, 200000})
    ->Args({1, 200000})
    ->Args({0, 1000000})
    ->Args({1, 1000000})
    ->Unit(benchmark::kMillisecond);

// Ctrl+V of the whole text into a shown, empty paste area, until it is painted.
void BM_PasteLines(benchmark::State& state)
{
    const int lineCount = int(state.range(0));
    TextEditor editor;
    editor.resize(600, 400);
    editor.show();
    QGuiApplication::clipboard()->setText(pasteText(lineCount));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        editor.paste();
        editor.repaint();
        state.PauseTiming();
        if (editor.lineCount() < lineCount)
            state.SkipWithError("the clipboard did not reach the paste area");
        editor.setLines({});
        editor.clearUndoHistory();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteLines)->ArgNames({"lines"})->Arg(1000000)->Unit(benchmark::kMillisecond);

// A keystroke in the filter box over a large paste area, as BM_ExtractWithFilter.
void BM_ExtractKeystroke(benchmark::State& state)
{
    TextEditor& source = pasteAreaWith(int(state.range(0)));
    TextEditor workArea;
    WorkLineIndex index;
    extractIntoWorkArea(source, QString(), workArea, index);
    for (auto _ : state) {
        extractIntoWorkArea(source, QStringLiteral("abc"), workArea, index);
        state.PauseTiming();
        workArea.clearUndoHistory();
        state.ResumeTiming();
    }
    state.counters["kept"] = workArea.lineCount();
}
BENCHMARK(BM_ExtractKeystroke)->ArgNames({"lines"})->Arg(1000000)->Unit(benchmark::kMillisecond);

// What the process holds for a pasted text after ten keystrokes in the filter box and one
// replace-all: resident memory beyond that of the empty paste and work areas, in KiB. The
// text pasted is built after the base is taken and dropped before the count.
void BM_PasteMemory(benchmark::State& state)
{
    const int lineCount = int(state.range(0));
    for (auto _ : state) {
        TextEditor editor;
        TextEditor workArea;
        editor.resize(600, 400);
        editor.show();
        QCoreApplication::processEvents();
        const double base = residentMegabytes();
        {
            QString text = pasteText(lineCount);
            auto* mime = new QMimeData;
            mime->setText(text);
            QGuiApplication::clipboard()->setMimeData(mime);
            text = QString();
            editor.paste();
            QGuiApplication::clipboard()->clear();
        }
        editor.repaint();
        const QStringList filters{QStringLiteral("a"),   QStringLiteral("ab"),
                                  QStringLiteral("abc"), QStringLiteral("ab"),
                                  QStringLiteral("a"),   QString(),
                                  QStringLiteral("部"),  QStringLiteral("部品"),
                                  QStringLiteral("部"),  QString()};
        WorkLineIndex index;
        for (const QString& filter : filters)
            extractIntoWorkArea(editor, filter, workArea, index);
        editor.setSearchEngine(SearchEngine::Plain);
        editor.searchReplace(QStringLiteral("abc"), QStringLiteral("XYZ"), ssoReplace | ssoReplaceAll | ssoEntireScope);
        QCoreApplication::processEvents();
        state.counters["held_KiB"] = (residentMegabytes() - base) * 1024;
    }
}
BENCHMARK(BM_PasteMemory)->ArgNames({"lines"})->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A caret's blink and a whole repaint in view of one line of a million characters: each should
// reuse the line's layout, not lay it out again.
TextEditor& longLineEditor()
{
    static TextEditor* editor = [] {
        auto* e = new TextEditor;
        e->resize(600, 400);
        QString line;
        line.reserve(1000000);
        for (int i = 0; i < 1000000; ++i)
            line += QChar(i % 50 == 49 ? u' ' : (i % 7 == 0 ? u'部' : QChar(u'a' + i % 26)));
        e->setLines({line, QStringLiteral("next")});
        e->show();
        e->setFocus();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        e->viewport()->repaint();
        return e;
    }();
    return *editor;
}

void BM_CaretBlinkLongLine(benchmark::State& state)
{
    TextEditor& editor = longLineEditor();
    const QRect caret = editor.cursorRect().adjusted(-1, 0, 1, 0);
    for (auto _ : state)
        editor.viewport()->repaint(caret);
}
BENCHMARK(BM_CaretBlinkLongLine)->Unit(benchmark::kMillisecond);

void BM_RepaintLongLine(benchmark::State& state)
{
    TextEditor& editor = longLineEditor();
    for (auto _ : state)
        editor.viewport()->repaint();
}
BENCHMARK(BM_RepaintLongLine)->Unit(benchmark::kMillisecond);

// Backspace at the end of the long line, 20 times: what the undo history holds after it. Each
// key lays the changed line out again, which on this line costs most of a second.
void BM_BackspacesOnLongLineMemory(benchmark::State& state)
{
    TextEditor& editor = longLineEditor();
    editor.clearUndoHistory();
    for (auto _ : state) {
        editor.setCaretXY(TextCoord{Column{1000001}, Line{1}});
        for (int i = 0; i < 20; ++i) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QApplication::sendEvent(&editor, &key);
        }
        state.counters["history_MB"] = double(editor.model().historyBytes()) / (1024 * 1024);
    }
}
BENCHMARK(BM_BackspacesOnLongLineMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// What a screen reader asks at each caret move: the line, word and character at the caret.
void BM_AccessibleTextAtCaret(benchmark::State& state)
{
    resetPasteArea();
    pasteArea().setCaretXY(TextCoord{Column{5}, Line{150000}});
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&pasteArea())->textInterface();
    const int caret = text->cursorPosition();
    int start = 0;
    int end = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(text->textAtOffset(caret, QAccessible::LineBoundary, &start, &end));
        benchmark::DoNotOptimize(text->textAtOffset(caret, QAccessible::WordBoundary, &start, &end));
        benchmark::DoNotOptimize(text->textBeforeOffset(caret, QAccessible::CharBoundary, &start, &end));
    }
}
BENCHMARK(BM_AccessibleTextAtCaret)->Unit(benchmark::kMicrosecond);

// Ten loads of 200 000 lines, each a text of its own: what the undo history holds after them.
void BM_TenLoadsMemory(benchmark::State& state)
{
    for (auto _ : state) {
        TextEditor editor;
        const double before = residentMegabytes();
        for (int load = 0; load < 10; ++load) {
            QStringList lines = pasteLines();
            for (QString& line : lines)
                line += QString::number(load);
            editor.setLines(lines);
        }
        state.counters["history_MB"] = double(editor.model().historyBytes()) / (1024 * 1024);
        state.counters["rss_growth_MB"] = residentMegabytes() - before;
    }
}
BENCHMARK(BM_TenLoadsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the tool does.
    ordanex::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    if (const QString out = qEnvironmentVariable("ORDANEX_BENCH_TEXT"); !out.isEmpty()) {
        QFile file(out);
        if (file.open(QIODevice::WriteOnly))
            file.write(pasteText(qEnvironmentVariableIsSet("ORDANEX_BENCH_TEXT_LINES")
                                     ? qEnvironmentVariableIntValue("ORDANEX_BENCH_TEXT_LINES")
                                     : Lines)
                           .toUtf8());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
