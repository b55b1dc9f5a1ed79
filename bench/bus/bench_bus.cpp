// Late-bound calls through the bus transport against the drawing server. Needs a session bus:
//   dbus-run-session -- build/bench/bus/bench_bus
#include "DrawServerProcess.h"
#include "cad/CadConnection.h"
#include "cad/bus/BusApplicationLocator.h"
#include "cad/bus/BusNames.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Peer {
    DrawServerProcess* server = nullptr;
    ordanex::cad::DispatchPtr document;
    ordanex::cad::DispatchPtr utility;
    ordanex::cad::DispatchPtr text;
    QString textPath;
};

Peer peer;

// A property get of a text's string, with the value mapping both ways.
void BM_PropertyGet(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.text->get(u"TextString"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PropertyGet)->UseRealTime();

// The same round trip as a prepared message: the bus and the server, no mapping on this side.
void BM_BareRoundTrip(benchmark::State& state)
{
    QDBusMessage call = QDBusMessage::createMethodCall(peer.server->uniqueName(), peer.textPath,
                                                       QLatin1String(ordanex::cad::BusDispatchInterface),
                                                       QLatin1String(ordanex::cad::BusInvokeMember));
    call << QStringLiteral("TextString") << uint(2) << QVariantList();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    for (auto _ : state) {
        const QDBusMessage reply = bus.call(call, QDBus::Block);
        if (reply.type() != QDBusMessage::ReplyMessage)
            state.SkipWithError("the call failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareRoundTrip)->UseRealTime();

// The calls one line poured into a picked text makes, the pick already queued.
void pourOneLine()
{
    ordanex::cad::VariantArray args{ordanex::cad::Variant(), ordanex::cad::Variant(), ordanex::cad::Variant(),
                                    ordanex::cad::Variant(), u"属性、または TEXT を選択 \"A\" < 終了 > : "};
    peer.utility->invoke(u"GetSubEntity", ordanex::cad::InvokeKind::Method, args);
    const ordanex::cad::DispatchPtr picked = args[0].toObject();
    if (picked->get(u"EntityName").toString() == u"AcDbText") {
        peer.document->call(u"StartUndoMark");
        picked->put(u"TextString", u"A");
        peer.document->call(u"EndUndoMark");
    }
}

// One poured line, the pick answered at once from the queue.
void BM_PourOneLine(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        peer.server->pickEntity(QStringLiteral("A1"));
        state.ResumeTiming();
        pourOneLine();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PourOneLine)->UseRealTime();

// The same with the pick queued inside the timing: one control call more.
void BM_PourOneLineWithQueuedPick(benchmark::State& state)
{
    for (auto _ : state) {
        peer.server->pickEntity(QStringLiteral("A1"));
        pourOneLine();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PourOneLineWithQueuedPick)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", folder.path().toLocal8Bit());
    QFile drawing(folder.filePath("drawing.json"));
    if (!drawing.open(QIODevice::WriteOnly))
        return 1;
    drawing.write(
        R"({"entities": [{"handle": "A1", "type": "TEXT", "text": "M6", "insertion": [0, 0], "height": 2}]})");
    drawing.close();

    DrawServerProcess server(DrawServerProcess::Options{{}, drawing.fileName(), {}, {}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_bus: %s\n", qPrintable(error));
        return 1;
    }
    ordanex::cad::BusApplicationLocator locator;
    peer.server = &server;
    peer.document = locator.activeObject(*locator.classIdFromProgId(ordanex::cad::DefaultProgID))
                        ->get(u"ActiveDocument")
                        .toObject();
    peer.utility = peer.document->get(u"Utility").toObject();
    peer.text = peer.document->call(u"HandleToObject", {u"A1"}).toObject();
    peer.textPath = QStringLiteral("/Document/1/Entity/A1");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    peer = {};
    return 0;
}
