// Late-bound calls over COM against the stand-in server, through the COM locator and the typed CAD
// interface: the scenarios the bus transport is tested with against the drawing server.
#include "ComServerProcess.h"
#include "TransportScenarios.h"

#include "cad/AutomationError.h"
#include "cad/CadConnection.h"
#include "cad/CadInterface.h"
#include "cad/MessageFilter.h"
#include "cad/Utf.h"
#include "cad/com/ComApplicationLocator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

using ordanex::cad::AutomationError;
using ordanex::cad::DispatchPtr;
using ordanex::cad::InvokeKind;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;
using Kind = AutomationError::Kind;

namespace ordanex::cad {
// gtest finds this by argument-dependent lookup, so it has to stand in the namespace of Variant;
// without it a failed comparison would not print the value through describe.
void PrintTo(const Variant& v, std::ostream* out)
{
    *out << describe(v);
}
} // namespace ordanex::cad

namespace {

// Runs the call and gives the kind of its AutomationError, or nullopt when it went through. Other
// exceptions are not caught here and fail the test in gtest.
std::optional<Kind> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& e) {
        return e.kind();
    }
    return std::nullopt;
}

std::string textOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AutomationError& e) {
        return e.what();
    }
    return "(no failure)";
}

// Answers COM's question whether a call that was turned away should be repeated, and keeps the
// questions for the tests to check.
class RecordingFilter final : public ordanex::cad::IMessageFilter {
public:
    struct Ask {
        std::uint32_t elapsed;
        std::uint32_t rejectType;
    };

    std::uint32_t HandleInComingCall(std::uint32_t, std::uintptr_t, std::uint32_t, const void*) override { return 0; }
    std::int32_t RetryRejectedCall(std::uintptr_t, std::uint32_t elapsed, std::uint32_t rejectType) override
    {
        asks.push_back({elapsed, rejectType});
        // For COM, 1000 means wait that many milliseconds and call again, and -1 means give up.
        return rejectType == ordanex::cad::SERVERCALL_RETRYLATER ? 1000 : -1;
    }
    std::uint32_t MessagePending(std::uintptr_t, std::uint32_t, std::uint32_t) override { return 1; }

    std::vector<Ask> asks;
};

class LocalObject final : public ordanex::cad::Dispatch {
public:
    Variant invoke(std::u16string_view, InvokeKind, VariantArray&) override { return {}; }
};

ordanex::cad::com::ComApplicationLocator* locator = nullptr;
ComServerProcess* server = nullptr;

// One server for every test, reached from the test's thread, as the tool's main thread reaches
// the CAD application.
class Peer final : public ::testing::Environment {
public:
    void SetUp() override
    {
        locator = new ordanex::cad::com::ComApplicationLocator;
        server = new ComServerProcess(u"Ordanex.Test.Transport");
        std::string error;
        // A fatal failure here keeps gtest from running the tests, so they do not meet a server
        // that never started.
        ASSERT_TRUE(server->start(&error)) << error;
    }
    void TearDown() override
    {
        delete server;
        delete locator;
    }
};

// Registered while globals are initialised, before the tests run; gtest takes ownership and
// deletes the object.
const auto* const peer = ::testing::AddGlobalTestEnvironment(new Peer);

class ComTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->running());
        // Gives each test the same start: one text A1 reading M6 at (10, 0) with height 2, which
        // the bounding box and file tests count on.
        server->newDrawing();
        server->addText(u"A1", u"M6", 10, 0, 2);
        const auto classId = locator->classIdFromProgId(server->progId());
        ASSERT_TRUE(classId);
        app = locator->activeObject(*classId);
    }
    // Also runs after a failed test, so neither a filter nor a busy time of 60 s reaches the next
    // one. The control object still answers while the server turns other calls away.
    void TearDown() override
    {
        ordanex::cad::registerMessageFilter(nullptr);
        server->setBusy(0);
        server->setRejecting(0);
    }

    // Asks for the active document anew, so after close and newDrawing the helpers work on the
    // current drawing.
    DispatchPtr document() { return app->get(u"ActiveDocument").toObject(); }
    DispatchPtr entity(const char16_t* handle) { return document()->call(u"HandleToObject", {handle}).toObject(); }

    DispatchPtr app;
};

} // namespace

TEST_F(ComTransportTest, LocatorFindsClasses)
{
    EXPECT_FALSE(locator->classIdFromProgId(u""));
    EXPECT_FALSE(locator->classIdFromProgId(u"Unregistered.App"));
    // The server was started as Ordanex.Test.Transport: letter case does not matter in the lookup.
    const auto classId = locator->classIdFromProgId(u"ordanex.test.TRANSPORT");
    ASSERT_TRUE(classId);
    EXPECT_TRUE(locator->isRunning(*classId));
    EXPECT_EQ(locator->activeObject(*classId)->get(u"ActiveDocument").toObject()->get(u"Name").toString().empty(),
              false);
}

using transportscenarios::ValueCase;

class ComValuesRoundTrip : public ComTransportTest, public ::testing::WithParamInterface<ValueCase> {};

// The server keeps a variable as it was given; arguments come back as the callee left them.
TEST_P(ComValuesRoundTrip, ThroughTheServer)
{
    const Variant value = GetParam().value;
    VariantArray args{u"ROUNDTRIP", value};
    const DispatchPtr doc = document();
    doc->invoke(u"SetVariable", InvokeKind::Method, args);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[1], value);
    EXPECT_EQ(doc->call(u"GetVariable", {u"ROUNDTRIP"}), value);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ComValuesRoundTrip, ::testing::ValuesIn(transportscenarios::valueCases()),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST_F(ComTransportTest, OutParameters)
{
    const DispatchPtr utility = document()->get(u"Utility").toObject();
    // Queued before the prompt, so GetEntity below finds its answer waiting.
    server->pickEntity(u"A1");
    // The two empty slots are filled with the picked entity and the point; the prompt text in the
    // third stays as it is. The return value carries nothing.
    VariantArray args{Variant(), Variant(), u"text"};
    EXPECT_EQ(utility->invoke(u"GetEntity", InvokeKind::Method, args), Variant());
    EXPECT_EQ(args[0].toObject()->get(u"Handle"), Variant(u"A1"));
    EXPECT_EQ(args[1].type(), Variant::Type::Point);
    EXPECT_EQ(args[2], Variant(u"text"));

    VariantArray box{Variant(), Variant()};
    entity(u"A1")->invoke(u"GetBoundingBox", InvokeKind::Method, box);
    // The corners follow from SetUp: the text starts at (10, 0) and its height of 2 puts the top
    // at y = 2.
    EXPECT_EQ(box[0], Variant(ordanex::cad::Point{10, 0, 0}));
    EXPECT_EQ(box[1].toPoint().y, 2.0);
}

TEST_F(ComTransportTest, ObjectReferences)
{
    // An object goes back to its server and arrives there as the same entity.
    const DispatchPtr doc = document();
    // Written a1 here and A1 in SetUp: handles are found in either letter case.
    doc->call(u"SetVariable", {u"OBJ", entity(u"a1")});
    EXPECT_EQ(doc->call(u"GetVariable", {u"OBJ"}).toObject()->get(u"TextString"), Variant(u"M6"));
    // Objects of this process are no objects of the server.
    EXPECT_EQ(failureOf([&] {
                  doc->call(u"SetVariable", {u"OBJ", DispatchPtr(std::make_shared<LocalObject>())});
              }),
              Kind::TypeMismatch);
}

TEST_F(ComTransportTest, Failures)
{
    const DispatchPtr doc = document();
    EXPECT_EQ(failureOf([&] { doc->call(u"NoSuchMember"); }), Kind::UnknownMember);
    EXPECT_EQ(failureOf([&] { doc->call(u"HandleToObject", {u"FFFF"}); }), Kind::Failed);
    EXPECT_NE(textOf([&] { doc->call(u"HandleToObject", {u"FFFF"}); }).find("FFFF"), std::string::npos);

    server->close();
    EXPECT_EQ(textOf([&] { app->get(u"ActiveDocument"); }), "開いている図面がありません");
    // Objects of a closed drawing stay dead, also when another is opened.
    server->newDrawing();
    // Failed, not Disconnected: the server still runs, only this drawing is gone.
    EXPECT_EQ(failureOf([&] { doc->get(u"Utility"); }), Kind::Failed);
    EXPECT_EQ(failureOf([&] { document()->get(u"Utility"); }), std::nullopt);
}

class ComPendingPick : public ComTransportTest, public ::testing::WithParamInterface<bool> {};

// A prompt without an answer waits in the server, which goes on serving the control object.
TEST_P(ComPendingPick, AnsweredLater)
{
    const bool cancel = GetParam();
    const ordanex::cad::CadUtility utility = ordanex::cad::CadApplication(app).ActiveDocument().Utility();
    ordanex::cad::EntityPick pick;
    std::optional<Kind> failure;
    {
        // Must exist before GetEntity is called: that call blocks this thread, and the answer has
        // to come from the helper's thread. The braces join the helper before the result is
        // checked.
        AtNextPrompt answer(*server, [cancel] {
            if (cancel)
                server->cancel();
            else
                server->pickEntity(u"A1");
        });
        failure = failureOf([&] { pick = utility.GetEntity(u"pick"); });
    }
    if (cancel) {
        EXPECT_EQ(failure, Kind::Failed);
    } else {
        ASSERT_EQ(failure, std::nullopt);
        EXPECT_EQ(pick.entity.Handle(), u"A1");
    }
}

INSTANTIATE_TEST_SUITE_P(PickedOrCancelled, ComPendingPick, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "cancelled" : "picked");
                         });

TEST_F(ComTransportTest, BusyCallSucceedsByRetries)
{
    const auto filter = std::make_shared<RecordingFilter>();
    ordanex::cad::registerMessageFilter(filter);
    // Fetched before the server turns busy, as the lookup itself consists of calls that would be
    // turned away and recorded.
    const DispatchPtr text = entity(u"A1");
    server->setBusy(2500);
    EXPECT_EQ(text->get(u"TextString"), Variant(u"M6"));

    // Calls at about 0, 1000 and 2000 ms fall within the 2500 ms and are asked about; the one near
    // 3000 ms goes through. So the last question comes at 2000 ms or later.
    ASSERT_GE(filter->asks.size(), 2u);
    for (std::size_t i = 0; i < filter->asks.size(); ++i) {
        EXPECT_EQ(filter->asks[i].rejectType, ordanex::cad::SERVERCALL_RETRYLATER);
        if (i > 0) { // time since the call was first made, across the repeats
            EXPECT_GE(filter->asks[i].elapsed, filter->asks[i - 1].elapsed + 1000);
        }
    }
    EXPECT_GE(filter->asks.back().elapsed, 2000u);
}

TEST_F(ComTransportTest, RejectedFailsAtOnce)
{
    const auto filter = std::make_shared<RecordingFilter>();
    ordanex::cad::registerMessageFilter(filter);
    const DispatchPtr text = entity(u"A1");
    server->setRejecting(60000);
    EXPECT_EQ(failureOf([&] { text->get(u"TextString"); }), Kind::Rejected);
    // Exactly one question: the filter answers -1 to a rejection, which ends the call without a
    // repeat.
    ASSERT_EQ(filter->asks.size(), 1u);
    EXPECT_EQ(filter->asks[0].rejectType, ordanex::cad::SERVERCALL_REJECTED);
}

TEST_F(ComTransportTest, TurnedAwayWithoutFilterFailsAtOnce)
{
    const DispatchPtr text = entity(u"A1");
    // No filter is registered in this test, so COM does not repeat the call and the caller sees
    // RetryLater itself.
    server->setBusy(60000);
    EXPECT_EQ(failureOf([&] { text->get(u"TextString"); }), Kind::RetryLater);
}

TEST_F(ComTransportTest, RefusedValue)
{
    const DispatchPtr text = entity(u"A1");
    server->refuseCall(transportscenarios::RefusedMember, transportscenarios::RefusedAfter);
    // The first value is served, the second refused, and with that the refusal is used up, so the
    // third goes in.
    text->put(u"TextString", u"a");
    EXPECT_EQ(textOf([&] { text->put(u"TextString", u"b"); }), transportscenarios::RefusedText);
    text->put(u"TextString", u"c");
    EXPECT_EQ(text->get(u"TextString"), Variant(u"c"));
}

// The server's drawing files, under a Windows path with backslashes. The server built without
// Qt has none.
TEST_F(ComTransportTest, DrawingFiles)
{
    std::u16string saved;
    try {
        // This call also finds out whether the server was built with Qt: if not, it throws and the
        // test is skipped.
        saved = server->drawingJson();
    } catch (const AutomationError& e) {
        GTEST_SKIP() << e.what();
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("ordanex-files-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    // Removes the folder on the way out of the test, also when a failed assertion returns early.
    struct Removed {
        fs::path folder;
        ~Removed() { fs::remove_all(folder); }
    } removed{folder};
    auto at = [&](const std::u16string& name) { return (folder / name).u16string(); };
    EXPECT_NE(saved.find(u"\"text\":\"M6\""), std::u16string::npos);

    // One round: save with M6, change to M8, see that the drawing differs, open the file and find
    // M6 again. Only names marked whole must bring back the entire JSON.
    for (const auto& [name, whole] : transportscenarios::SavedDrawings) {
        server->save(at(name));
        entity(u"A1")->put(u"TextString", u"M8");
        EXPECT_NE(server->drawingJson(), saved);
        server->open(at(name));
        if (whole) {
            EXPECT_EQ(server->drawingJson(), saved);
        }
        EXPECT_EQ(entity(u"A1")->get(u"TextString"), Variant(u"M6"));
        EXPECT_EQ(document()->get(u"Name"), Variant(name));
    }

    EXPECT_NE(textOf([&] { server->open(at(u"missing.json")); }).find("missing.json"), std::string::npos);
    EXPECT_NE(textOf([&] { server->save(at(u"drawing.txt")); }).find("drawing.txt"), std::string::npos);
    // A refused save must leave no file behind, and the open drawing must be untouched by either
    // failure.
    EXPECT_FALSE(fs::exists(folder / "drawing.txt"));
    EXPECT_EQ(entity(u"A1")->get(u"TextString"), Variant(u"M6"));
}

// The server is killed while a call waits for a pick, and between calls: the calls fail as
// a lost connection, and a restarted server is another instance.
TEST_F(ComTransportTest, VanishingServer)
{
    ComServerProcess other(u"Ordanex.Test.Vanishing");
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    const auto classId = locator->classIdFromProgId(u"Ordanex.Test.Vanishing");
    ASSERT_TRUE(classId);
    const DispatchPtr otherApp = locator->activeObject(*classId);
    const DispatchPtr utility = otherApp->get(u"ActiveDocument").toObject()->get(u"Utility").toObject();

    std::optional<Kind> failure;
    {
        AtNextPrompt crash(other, [&other] { other.kill(); });
        VariantArray args{Variant(), Variant(), u"vanish"};
        failure = failureOf([&] { utility->invoke(u"GetEntity", InvokeKind::Method, args); });
    }
    EXPECT_EQ(failure, Kind::Disconnected);
    EXPECT_EQ(textOf([&] { utility->call(u"Prompt", {u"gone"}); }), "CAD アプリケーションとの接続が失われました。");
    // The helper was joined above, and its kill() waits up to 5 s for the running object table to
    // drop the entry.
    EXPECT_FALSE(locator->isRunning(*classId));

    ASSERT_TRUE(other.start(&error)) << error;
    // The old reference does not revive although a server with the same ProgID runs again; a new
    // lookup reaches that one through the same class id.
    EXPECT_EQ(failureOf([&] { otherApp->get(u"HWND"); }), Kind::Disconnected);
    EXPECT_EQ(locator->activeObject(*classId)->get(u"HWND"), Variant(std::int32_t(0)));
}

// Without COM on the thread (one of the multi-threaded apartment keeps no message filter) nothing
// can be found: that is an error with its reason, not "not running".
TEST(ComTransportWithoutCom, NoTransport)
{
    std::string text;
    // On a thread of its own, because a thread already in one type of apartment cannot switch to
    // the other. The join comes before text is read.
    std::thread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        text = textOf([] { ordanex::cad::com::ComApplicationLocator unusable; });
        CoUninitialize();
    }).join();
    EXPECT_NE(text.find("CoInitializeEx"), std::string::npos) << text;
}
