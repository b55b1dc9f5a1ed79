// The drawing server's automation objects called in-process on a large drawing: what a bus or
// COM call costs inside the server.
#include "model/ServerObject.h"
#include "model/Session.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using ordanex::cad::DispatchPtr;
using ordanex::cad::Variant;

struct Model {
    explicit Model(int texts)
    {
        session.newDrawing();
        document = session.application()->get(u"ActiveDocument").toObject();
        const DispatchPtr space = document->get(u"ModelSpace").toObject();
        for (int i = 0; i < texts; ++i)
            text = space
                       ->call(u"AddText",
                              {u"M" + std::u16string(1, char16_t(u'0' + i % 10)),
                               ordanex::cad::Point{double(i % 100) * 20, double(i / 100) * 5, 0}, 2.5})
                       .toObject();
    }

    drawserver::ScriptedInput input;
    drawserver::Session session{input};
    DispatchPtr document;
    DispatchPtr text; // the last one added
};

void BM_ModelPropertyGet(benchmark::State& state)
{
    Model m(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(m.text->get(u"TextString"));
}
BENCHMARK(BM_ModelPropertyGet)->Arg(10000);

// One undo group with a change, as a line poured into a text makes, then undone so that the
// groups do not pile up. A step records what it changed, so its cost must not grow with the
// drawing: the two sizes should take about the same time.
void BM_ModelUndoGroup(benchmark::State& state)
{
    Model m(int(state.range(0)));
    drawserver::Document& d = *m.session.document();
    for (auto _ : state) {
        m.document->call(u"StartUndoMark");
        m.text->put(u"TextString", u"M8");
        m.document->call(u"EndUndoMark");
        d.undo();
    }
}
BENCHMARK(BM_ModelUndoGroup)->Arg(1000)->Arg(100000);

void BM_ModelBoundingBox(benchmark::State& state)
{
    Model m(int(state.range(0)));
    for (auto _ : state) {
        ordanex::cad::VariantArray corners{Variant(), Variant()};
        m.text->invoke(u"GetBoundingBox", ordanex::cad::InvokeKind::Method, corners);
        benchmark::DoNotOptimize(corners);
    }
}
BENCHMARK(BM_ModelBoundingBox)->Arg(10000);

} // namespace

BENCHMARK_MAIN();
