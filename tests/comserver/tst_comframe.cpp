// The frame of the drawing operations over COM against the stand-in server: a busy CAD
// application, a cancelled pick, a refused value, the application gone in the middle of a pick
// and the drawing closed between two operations. Nothing hangs, no undo group stays open.
#include "ComServerProcess.h"

#include "cad/AutomationError.h"
#include "cad/CadFrame.h"
#include "cad/MessageFilter.h"
#include "cad/TMessageFilter.h"
#include "cad/com/ComApplicationLocator.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ordanex::cad;

namespace {

class MainWindow final : public MainWindowControl {
public:
    void minimize() override { minimized = true; }
    void showNormal() override { minimized = false; }
    bool minimized = false;
};

// Writes the texts into the entities the operator picks, one after the other, in one undo
// group: the shape of the replace operation.
CadFrame::Body writeIntoPicked(std::vector<std::u16string> texts)
{
    return [texts = std::move(texts)](CadDocument& document) {
        document.StartUndoMark();
        for (const std::u16string& text : texts)
            document.Utility().GetEntity(u"文字を選択").entity.TextString(text);
        document.EndUndoMark();
    };
}

class ComFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        locator = new com::ComApplicationLocator;
        server = new ComServerProcess(u"Ordanex.Test.Frame");
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete locator;
    }

    void SetUp() override
    {
        if (!server->running()) {
            std::string error;
            ASSERT_TRUE(server->start(&error)) << error;
        }
        server->newDrawing();
        for (const char16_t* handle : {u"A1", u"A2", u"A3"})
            server->addText(handle, u"-", 10, 0, 2.5);
        connection.CurrentProgID = server->progId();
        undoGroupsBefore = server->undoGroups();
    }
    void TearDown() override
    {
        registerMessageFilter(nullptr);
        if (server->running()) {
            EXPECT_EQ(server->openUndoGroups(), 0);
        }
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(mainWindow.minimized);
    }

    std::u16string textOf(const char16_t* handle)
    {
        return CadApplication(locator->activeObject(*locator->classIdFromProgId(server->progId())))
            .ActiveDocument()
            .HandleToObject(handle)
            .object()
            ->get(u"TextString")
            .toString();
    }

    FrameOutcome replace(const CadFrame::Body& body)
    {
        return frame.run(
            CadOperation::Replace, false, [] { return true; }, body);
    }

    static com::ComApplicationLocator* locator;
    static ComServerProcess* server;
    NoWindowSystem windows;
    MainWindow mainWindow;
    std::vector<std::u16string> messages;
    CadConnection connection{*locator, windows, [this](const std::u16string& text) { messages.push_back(text); }};
    CadFrame frame{connection, mainWindow};
    int undoGroupsBefore = 0;
};

com::ComApplicationLocator* ComFrameTest::locator = nullptr;
ComServerProcess* ComFrameTest::server = nullptr;

} // namespace

TEST_F(ComFrameTest, WritesIntoPickedTexts)
{
    server->pickEntity(u"A1");
    server->pickEntity(u"A2");
    EXPECT_EQ(replace(writeIntoPicked({u"BOLT", u"M6"})), FrameOutcome::Done);
    EXPECT_EQ(textOf(u"A1"), u"BOLT");
    EXPECT_EQ(textOf(u"A2"), u"M6");
    EXPECT_EQ(server->undoGroups(), undoGroupsBefore + 1);
}

// Every call is turned away for seconds after the operator has picked: the tool's message
// filter repeats each one until the CAD application takes it.
TEST_F(ComFrameTest, BusyForSecondsInTheMiddleOfAnOperation)
{
    const auto filter = TMessageFilter::Create();
    filter->RegisterFilter();
    FrameOutcome outcome;
    {
        AtNextPrompt busy(*server, [] {
            server->setBusy(2500);
            server->pickEntity(u"A1");
        });
        outcome = replace(writeIntoPicked({u"BOLT"}));
    }
    filter->RevokeFilter();
    EXPECT_EQ(outcome, FrameOutcome::Done);
    EXPECT_EQ(textOf(u"A1"), u"BOLT");
    EXPECT_EQ(server->undoGroups(), undoGroupsBefore + 1);
}

// A cancelled pick ends the body silently; the undo group it opened is closed.
TEST_F(ComFrameTest, CancelledPick)
{
    server->pickEntity(u"A1");
    server->cancel();
    EXPECT_EQ(replace(writeIntoPicked({u"BOLT", u"M6"})), FrameOutcome::BodyFailed);
    EXPECT_EQ(textOf(u"A1"), u"BOLT");
    EXPECT_EQ(textOf(u"A2"), u"-");
    EXPECT_EQ(server->undoGroups(), undoGroupsBefore + 1);
}

// The second text is refused: the first keeps its new text, the rest stay as they were.
TEST_F(ComFrameTest, RefusedValueInTheMiddle)
{
    server->refuseCall(u"TextString", 1);
    server->pickEntity(u"A1");
    server->pickEntity(u"A2");
    EXPECT_EQ(replace(writeIntoPicked({u"NUT", u"M8", u"SS400"})), FrameOutcome::BodyFailed);
    EXPECT_EQ(textOf(u"A1"), u"NUT");
    EXPECT_EQ(textOf(u"A2"), u"-");
    EXPECT_EQ(textOf(u"A3"), u"-");
    EXPECT_EQ(server->undoGroups(), undoGroupsBefore + 1);
}

// The CAD application is gone while the operator picks: the operation ends without a hang,
// and the next one finds nothing running, as when it was never started.
TEST_F(ComFrameTest, KilledDuringAPick)
{
    FrameOutcome outcome;
    {
        AtNextPrompt crash(*server, [] { server->kill(); });
        outcome = replace(writeIntoPicked({u"BOLT"}));
    }
    EXPECT_EQ(outcome, FrameOutcome::BodyFailed);
    EXPECT_EQ(replace(writeIntoPicked({u"BOLT"})), FrameOutcome::NotAvailable);
}

// The operator closes the drawing between two operations and opens another.
TEST_F(ComFrameTest, DrawingClosedBetweenTwoOperations)
{
    server->pickEntity(u"A1");
    EXPECT_EQ(replace(writeIntoPicked({u"BOLT"})), FrameOutcome::Done);
    server->close();
    try {
        replace(writeIntoPicked({u"M6"}));
        ADD_FAILURE() << "an operation without a drawing";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "開いている図面がありません");
    }
    mainWindow.showNormal(); // the error box's guard leaves the window; the test puts it back
    server->newDrawing();
    server->addText(u"A3", u"-", 0, 0, 2.5);
    server->pickEntity(u"A3");
    EXPECT_EQ(replace(writeIntoPicked({u"M6"})), FrameOutcome::Done);
    EXPECT_EQ(textOf(u"A3"), u"M6");
}

// An invalid or unregistered ProgID: nothing is written, the operator is told once.
TEST_F(ComFrameTest, InvalidAndUnregisteredProgIds)
{
    for (const char16_t* progId : {u"Not A ProgID", u"Ordanex.Test.NeverRegistered"}) {
        connection.CurrentProgID = progId;
        EXPECT_EQ(replace(writeIntoPicked({u"x"})), FrameOutcome::NotAvailable);
        EXPECT_EQ(messages.size(), 1u);
        messages.clear();
    }
}
