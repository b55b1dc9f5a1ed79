// A large DXF drawing opened, one text changed and saved back as the drawing server's Open and
// Save do it, from the file and to a file.
//
// ORDANEX_BENCH_DXF names the drawing to open (bench/make_drawing.py writes one as another
// program would); without it, one of texts, lines, polylines and block references with
// attributes is written by the model first.
#include "DrawingDxf.h"
#include "DrawingFiles.h"
#include "model/InputSource.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

using namespace drawserver;

// Kinds go round by i % 4, so 100000 entities give 25000 each of texts, lines, closed polylines
// and block references. The two attributes per reference come on top of that count, 50000 more, as
// does the one polyline inside the block.
QByteArray largeDxf(int entities)
{
    Drawing d;
    d.addBlock(u"PART");
    Entity frame;
    frame.kind = EntityKind::Polyline;
    frame.definition = u"PART";
    frame.vertices = {{0, 0, 0}, {40, 0, 0}, {40, 10, 0}, {0, 10, 0}};
    frame.closed = true;
    d.add(frame);
    for (int i = 0; i < entities; ++i) {
        Entity e;
        // A grid 200 columns wide: i = 203 lands in column 3 of row 1, so x = 150 and y = 20. The
        // row needs the integer division before the conversion to double.
        const double x = double(i % 200) * 50, y = double(i / 200) * 20;
        switch (i % 4) {
        case 0:
            e.kind = EntityKind::Text;
            e.text = u"M" + std::u16string(1, char16_t(u'0' + i % 10)) + u" ボルト";
            e.insertion = e.alignmentPoint = {x, y, 0};
            e.height = 2.5;
            break;
        case 1:
            e.kind = EntityKind::Line;
            e.start = {x, y, 0};
            e.end = {x + 40, y + 5, 0};
            break;
        case 2:
            e.kind = EntityKind::Polyline;
            e.vertices = {{x, y, 0}, {x + 30, y, 0}, {x + 30, y + 8, 0}, {x, y + 8, 0}};
            e.closed = true;
            break;
        default:
            e.kind = EntityKind::BlockReference;
            e.blockName = u"PART";
            e.insertion = {x, y, 0};
        }
        // The attributes need this handle as their owner, so the reference is added first. The
        // entity is moved from here, which is why the test below looks at i and not at its kind.
        const std::u16string handle = d.add(std::move(e));
        if (i % 4 == 3)
            for (const char16_t* tag : {u"NO", u"NAME"}) {
                Entity a;
                a.kind = EntityKind::Attribute;
                a.owner = handle;
                a.tag = tag;
                a.text = u"六角ボルト";
                a.insertion = a.alignmentPoint = {x + 2, y + 2, 0};
                d.add(std::move(a));
            }
    }
    return writeDrawingDxf(d, {});
}

void BM_DxfOpenSave(benchmark::State& state)
{
    QTemporaryDir dir;
    QString path = qEnvironmentVariable("ORDANEX_BENCH_DXF");
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("drawing.dxf"));
        QFile file(path);
        // The benchmark's argument counts only here; a drawing named by the environment keeps its
        // own size.
        if (!file.open(QIODevice::WriteOnly) || file.write(largeDxf(int(state.range(0)))) < 0) {
            state.SkipWithError("cannot write the drawing");
            return;
        }
    }
    const QString saved = dir.filePath(QStringLiteral("saved.dxf"));
    ScriptedInput input;
    Session session{input};
    for (auto _ : state) {
        // Each pass reads the source file again, and the save goes to another path, so no pass
        // starts from an already changed drawing.
        openDrawing(session, path);
        Drawing& drawing = session.document()->drawing;
        // The search goes through const access; only the one text to be changed is fetched for
        // writing.
        const Handles& order = std::as_const(drawing).order();
        const auto text = std::find_if(order.begin(), order.end(), [&](const std::u16string& h) {
            return std::as_const(drawing).at(h).kind == EntityKind::Text;
        });
        // A drawing without texts is saved unchanged.
        if (text != order.end())
            drawing.at(std::u16string(*text)).text = u"M8";
        saveDrawing(session, saved);
    }
    // Throughput counts the bytes of the opened file only, not those written.
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_DxfOpenSave)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
