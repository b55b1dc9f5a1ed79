// The window's repaint of a large drawing fitted to it: everything the drawing shows, drawn anew
// onto a picture of the window's size, as after a zoom or a pan.
//
// ORDANEX_BENCH_DXF names the drawing (bench/make_drawing.py writes one as another program
// would).
#include "DrawingFiles.h"
#include "model/InputSource.h"
#include "window/DrawingScene.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace drawserver;

void BM_Repaint(benchmark::State& state)
{
    const char* path = std::getenv("ORDANEX_BENCH_DXF");
    if (!path) {
        state.SkipWithError("ORDANEX_BENCH_DXF names no drawing");
        return;
    }
    ScriptedInput input;
    Session session(input);
    openDrawing(session, QString::fromLocal8Bit(path));
    const window::DrawingScene scene(*session.document());
    QImage picture(900, 600, QImage::Format_RGB32);
    const QRectF device(0, 0, 900, 600);
    const QTransform toDevice = window::DrawingScene::fit(scene.extents(), device, 0.05);
    const QRectF visible = toDevice.inverted().mapRect(device);
    const window::SceneStyle style;
    for (auto _ : state) {
        picture.fill(style.background);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        scene.paint(p, toDevice, visible, style);
    }
    state.counters["items"] = double(scene.itemCount());
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
