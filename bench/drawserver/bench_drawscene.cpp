// The drawing window with a large drawing, 1280×1024 pixels:
//   BM_Repaint     the drawing fitted to the window, painted anew as the window paints it
//                  after any change of view (nothing of an earlier paint is reused);
//   BM_WheelStep   one wheel step in or out, by turns, about the middle of the window, zoomed in
//                  `steps` wheel steps from the fitted view: the event and the repaint;
//   BM_Pan         the middle button dragged 40 pixels there and back at that zoom.
// The drawing is opened, drawn and hovered once before: what that costs is paid once a drawing.
//
// ORDANEX_BENCH_DXF names the drawing (bench/make_drawing.py writes one as another program
// would).
#include "DrawingFiles.h"
#include "model/InputSource.h"
#include "window/DrawingView.h"
#include "window/WindowInput.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace drawserver;

const QSize WindowSize(1280, 1024);

// One window with the drawing open, shared by the benchmarks: opening it takes seconds.
struct Window {
    ScriptedInput script;
    Session session{script};
    window::WindowInput input{script};
    window::DrawingView view{session, input};
    QImage screen{WindowSize, QImage::Format_RGB32};

    explicit Window(const QString& path)
    {
        openDrawing(session, path);
        view.resize(WindowSize);
        view.show();
        view.zoomExtents();
        view.render(&screen);
        // The cursor over the window, as an operator's is: the first move finds where the
        // entities are, once for the drawing.
        mouse(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton);
    }

    void wheel(int delta)
    {
        const QPointF middle(WindowSize.width() / 2.0, WindowSize.height() / 2.0);
        QWheelEvent event(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&view, &event);
    }

    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton;
        QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &event);
    }

    // Zoomed in `steps` wheel steps from the fitted view.
    void zoomTo(int steps)
    {
        view.zoomExtents();
        for (int i = 0; i < steps; ++i)
            wheel(120);
    }
};

Window* window(benchmark::State& state)
{
    static std::unique_ptr<Window> shared;
    if (!shared) {
        const char* path = std::getenv("ORDANEX_BENCH_DXF");
        if (!path) {
            state.SkipWithError("ORDANEX_BENCH_DXF names no drawing");
            return nullptr;
        }
        shared = std::make_unique<Window>(QString::fromLocal8Bit(path));
    }
    state.counters["items"] = double(shared->view.scene()->itemCount());
    return shared.get();
}

void BM_Repaint(benchmark::State& state)
{
    Window* w = window(state);
    if (!w)
        return;
    w->view.zoomExtents();
    window::DrawingView& view = w->view;
    const window::DrawingScene& scene = *view.scene();
    for (auto _ : state)
        scene.render(w->screen, view.toDevice(), view.visibleArea(), view.style());
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WheelStep(benchmark::State& state)
{
    Window* w = window(state);
    if (!w)
        return;
    w->zoomTo(int(state.range(0)));
    int delta = 120;
    for (auto _ : state) {
        w->wheel(delta);
        w->view.render(&w->screen);
        delta = -delta;
    }
}
BENCHMARK(BM_WheelStep)->ArgName("steps")->DenseRange(0, 30, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pan(benchmark::State& state)
{
    Window* w = window(state);
    if (!w)
        return;
    w->zoomTo(int(state.range(0)));
    const QPointF from(WindowSize.width() / 2.0, WindowSize.height() / 2.0), to = from + QPointF(40, 40);
    w->mouse(QEvent::MouseButtonPress, from, Qt::MiddleButton);
    bool there = false;
    for (auto _ : state) {
        w->mouse(QEvent::MouseMove, there ? from : to, Qt::MiddleButton);
        w->view.render(&w->screen);
        there = !there;
    }
    w->mouse(QEvent::MouseButtonRelease, from, Qt::NoButton);
}
BENCHMARK(BM_Pan)->ArgName("steps")->DenseRange(0, 30, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
