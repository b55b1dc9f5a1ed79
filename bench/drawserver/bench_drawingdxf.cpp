// A large DXF drawing opened, one text changed and saved back, in-process: what the drawing
// server's Open and Save cost apart from the disk.
#include "DrawingDxf.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace drawserver;

// Texts, lines and polylines in equal parts, written once as the file to open.
QByteArray largeDxf(int entities)
{
    Drawing d;
    for (int i = 0; i < entities; ++i) {
        Entity e;
        const double x = double(i % 100) * 20, y = double(i / 100) * 5;
        switch (i % 3) {
        case 0:
            e.kind = EntityKind::Text;
            e.text = u"M" + std::u16string(1, char16_t(u'0' + i % 10)) + u" ボルト";
            e.insertion = e.alignmentPoint = {x, y, 0};
            e.height = 2.5;
            break;
        case 1:
            e.kind = EntityKind::Line;
            e.start = {x, y, 0};
            e.end = {x + 15, y, 0};
            break;
        default:
            e.kind = EntityKind::Polyline;
            e.vertices = {{x, y, 0}, {x + 15, y, 0}, {x + 15, y + 4, 0}, {x, y + 4, 0}};
            e.closed = true;
        }
        d.add(std::move(e));
    }
    return writeDrawingDxf(d, {});
}

void BM_DxfOpenSave(benchmark::State& state)
{
    const QByteArray file = largeDxf(int(state.range(0)));
    for (auto _ : state) {
        DrawingFile opened = readDrawingDxf(file);
        opened.drawing.at(opened.drawing.order().front()).text = u"M8";
        const QByteArray saved = writeDrawingDxf(opened.drawing, opened.variables);
        benchmark::DoNotOptimize(saved.size());
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_DxfOpenSave)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
