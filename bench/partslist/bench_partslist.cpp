#include "common/MemoryPolicy.h"
#include "common/TextFile.h"
#include "partslist/PartsGrid.h"
#include "partslist/PartsListReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace ordanex;

namespace {

// A parts list of 100 000 lines (ORDANEX_BENCH_LINES) and 10 fields with Japanese text, in the
// legacy code page (as such lists usually are) and in UTF-8 with a mark. Written once per run,
// or once for many runs into ORDANEX_BENCH_DIR, so that other tools can read the same files.
struct Fixture {
    QTemporaryDir dir;
    QString folder;
    QString legacyPath;
    QString utf8Path;

    Fixture()
    {
        const int lineCount = qEnvironmentVariableIsSet("ORDANEX_BENCH_LINES")
            ? qEnvironmentVariableIntValue("ORDANEX_BENCH_LINES")
            : 100000;
        folder = qEnvironmentVariable("ORDANEX_BENCH_DIR", dir.path());
        const QString suffix = QStringLiteral("-%1.csv").arg(lineCount);
        legacyPath = QDir(folder).filePath(QStringLiteral("parts-sjis") + suffix);
        utf8Path = QDir(folder).filePath(QStringLiteral("parts-utf8") + suffix);
        if (QFile::exists(legacyPath) && QFile::exists(utf8Path))
            return;

        static const QStringList names = {"六角ボルト",       "六角ナット", "平座金",     "ばね座金",
                                          "六角穴付きボルト", "皿小ねじ",   "なべ小ねじ", "止めねじ"};
        static const QStringList materials = {"SS400", "SUS304", "S45C", "A5052", "C3604"};
        static const QStringList makers = {"東京精工", "大阪螺子製作所", "名古屋金属", "九州ファスナー"};
        QString text;
        text.reserve(qsizetype(lineCount) * 80);
        for (int i = 0; i < lineCount; ++i) {
            text += QStringLiteral("P-%1,%2,M%3×%4,%5,%6,個,%7,%8.%9,DWG-%10,\"%11\"\r\n")
                        .arg(i, 6, 10, QChar(u'0'))
                        .arg(names[i % names.size()])
                        .arg(3 + i % 10)
                        .arg(5 * (1 + i % 13))
                        .arg(materials[i % materials.size()])
                        .arg(1 + i % 50)
                        .arg(makers[i % makers.size()])
                        .arg(i % 900 + 10)
                        .arg(i % 100, 2, 10, QChar(u'0'))
                        .arg(i % 7919, 5, 10, QChar(u'0'))
                        .arg(i % 3 ? QStringLiteral("在庫品, 即納") : QStringLiteral("受注生産品"));
        }
        write(legacyPath, encodeText(text, TextEncoding::Legacy, false));
        write(utf8Path, encodeText(text, TextEncoding::Utf8, true));
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

const char16_t* const kFilters[] = {u"", u"sus304 m4"};

// Handles what a load left to do, the view's delayed layout and the repaint it asks for
// included: each timed load then pays for its own work, and none of the load before.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The whole reload as the operator meets it: read, decode, split, filter and measure on the
// loader thread, swap the content in, and the one repaint that follows. CPU time is the
// process's, both threads. "stall_ms" is the longest the UI thread did not answer a timer
// while the load ran: what the operator feels while typing.
void BM_GridReload(benchmark::State& state)
{
    const QString path = state.range(0) ? fixture().utf8Path : fixture().legacyPath;
    const QString filter = QString::fromUtf16(kFilters[state.range(1)]);
    PartsGrid grid;
    grid.resize(800, 600);
    grid.show();
    QElapsedTimer sinceTick;
    qint64 stall = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] { stall = std::max(stall, sinceTick.restart()); });
    // One reload first, as start-up does: a keystroke in the filter meets a loader thread and a
    // window whose fonts are loaded.
    grid.reloadFile(path, filter);
    grid.waitForLoaded(600000);
    settle();
    for (auto _ : state) {
        sinceTick.start();
        tick.start();
        grid.reloadFile(path, filter);
        if (!grid.waitForLoaded(600000))
            state.SkipWithError("the load did not finish");
        settle();
        tick.stop();
    }
    state.counters["rows"] = grid.RowCount() - 1;
    state.counters["stall_ms"] = double(stall);
}
BENCHMARK(BM_GridReload)
    ->ArgNames({"utf8", "filter"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The processor time the calling thread has used, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest the window's thread is busy, by a watchdog timer, while the list is reloaded with
// a filter and without one, then scrolled from top to bottom by the scroll bar: what the
// operator feels at worst. "stall_ms" counts the thread's processor time between two ticks of
// the watchdog, which a busy machine does not inflate; "stall_wall_ms" the wall clock's time.
// The parts' own figures tell where a stall comes from. CPU time is that of the whole run.
void BM_GridStall(benchmark::State& state)
{
    const QString path = fixture().legacyPath;
    PartsGrid grid;
    grid.resize(800, 600);
    grid.show();
    grid.reloadFile(path, u"");
    grid.waitForLoaded(600000);
    settle();
    QElapsedTimer sinceTick;
    double lastCpu = 0;
    double stall = 0;
    double stallWall = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    auto check = [&] {
        const double cpu = threadCpuMs();
        stall = std::max(stall, cpu - lastCpu);
        stallWall = std::max(stallWall, double(sinceTick.restart()));
        lastCpu = cpu;
    };
    QObject::connect(&tick, &QTimer::timeout, check);
    double parts[3] = {};
    double wall = 0;
    auto part = [&](int i, auto&& run) {
        stall = 0;
        lastCpu = threadCpuMs();
        sinceTick.start();
        tick.start();
        run();
        tick.stop();
        check();
        parts[i] = std::max(parts[i], stall);
        wall = std::max(wall, stallWall);
    };
    constexpr int ScrollSteps = 400;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            part(i, [&] {
                grid.reloadFile(path, QString::fromUtf16(kFilters[1 - i]));
                if (!grid.waitForLoaded(600000))
                    state.SkipWithError("the load did not finish");
                settle();
            });
        }
        // A loop of steps leaves the timer no turn: each step, a move of the scroll bar as a drag
        // makes one and the repaint it asks for, is timed by itself.
        part(2, [&] {
            QScrollBar* bar = grid.verticalScrollBar();
            for (int i = 0; i <= ScrollSteps; ++i) {
                const double before = threadCpuMs();
                bar->setValue(int(qint64(bar->maximum()) * i / ScrollSteps));
                QCoreApplication::processEvents();
                stall = std::max(stall, threadCpuMs() - before);
                lastCpu = threadCpuMs();
            }
        });
    }
    state.counters["rows"] = grid.RowCount() - 1;
    state.counters["stall_ms"] = *std::max_element(std::begin(parts), std::end(parts));
    state.counters["stall_wall_ms"] = wall;
    state.counters["filtered_ms"] = parts[0];
    state.counters["unfiltered_ms"] = parts[1];
    state.counters["scroll_ms"] = parts[2];
}
BENCHMARK(BM_GridStall)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// Each iteration loads the list on the UI thread into a shown grid.
void loadShown(benchmark::State& state, const QString& path)
{
    PartsGrid grid;
    grid.resize(800, 600);
    grid.show();
    for (auto _ : state) {
        grid.loadFile(path, u"");
        settle();
    }
}

// As BM_GridReload, all on the UI thread: what start-up does before the window shows.
void BM_GridLoadNow(benchmark::State& state)
{
    loadShown(state, fixture().legacyPath);
}
BENCHMARK(BM_GridLoadNow)->Unit(benchmark::kMillisecond);

// The same window without a list: the base that the memory of a load is counted from.
void BM_GridShownEmpty(benchmark::State& state)
{
    PartsGrid grid;
    grid.resize(800, 600);
    grid.show();
    for (auto _ : state)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_GridShownEmpty);

// The same window showing the list's first hundred lines: the base that the memory of a load
// is counted from. The fonts that its characters need, and the glyphs the window paints, are
// then in the base and not counted as the list's.
void BM_GridShownSample(benchmark::State& state)
{
    QFile whole(fixture().legacyPath);
    if (!whole.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(fixture().legacyPath));
    QByteArray head;
    for (int i = 0; i < 100 && !whole.atEnd(); ++i)
        head += whole.readLine();
    const QString path = QDir(fixture().folder).filePath(QStringLiteral("parts-sample.csv"));
    Fixture::write(path, head);
    loadShown(state, path);
}
BENCHMARK(BM_GridShownSample)->Unit(benchmark::kMillisecond);

// The file alone, without the grid: read, decode, split and filter.
void BM_ReadAndFilter(benchmark::State& state)
{
    const QString path = state.range(0) ? fixture().utf8Path : fixture().legacyPath;
    const QString filter = QString::fromUtf16(kFilters[state.range(1)]);
    for (auto _ : state) {
        auto content = readPartsList(path, filter);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_ReadAndFilter)
    ->ArgNames({"utf8", "filter"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_ReadAndDecode(benchmark::State& state)
{
    const QString path = state.range(0) ? fixture().utf8Path : fixture().legacyPath;
    for (auto _ : state) {
        QString text = decodeWithBom(readWholeFile(path)).text;
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ReadAndDecode)->ArgNames({"utf8"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the tool does.
    ordanex::keepFreedMemoryForReuse();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Keep the files for a comparison by hand: BENCH_KEEP_FILES=1 prints their paths.
    if (qEnvironmentVariableIsSet("BENCH_KEEP_FILES")) {
        fixture().dir.setAutoRemove(false);
        qInfo("%s\n%s", qPrintable(fixture().legacyPath), qPrintable(fixture().utf8Path));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
