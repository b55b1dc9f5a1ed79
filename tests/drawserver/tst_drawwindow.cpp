// The drawing server's window: the operator answers prompts with the mouse and keys.
#include "DrawingJson.h"
#include "ObjectPaths.h"
#include "QtStrings.h"
#include "window/DrawingView.h"
#include "window/Picking.h"
#include "window/PlotDialog.h"
#include "window/ServerWindow.h"
#include "window/WindowInput.h"

#include "cad/AutomationError.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace drawserver;
using namespace drawserver::window;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;
using namespace Qt::StringLiterals;

// QSignalSpy keeps signal arguments as QVariant, and aClickPicksWhatItHits reads a PickAnswer back
// out of one. The macro has to stand at global scope, outside the namespaces.
Q_DECLARE_METATYPE(drawserver::PickAnswer)

namespace {

// A text, a block with an attribute, a line below them, a closed polyline above the text.
const QByteArray Fixture = R"({"entities": [
  {"handle": "10", "type": "TEXT", "text": "ABC", "insertion": [0, 0], "height": 10},
  {"handle": "20", "type": "INSERT", "name": "PART", "insertion": [50, 0], "attributes": [
    {"handle": "21", "tag": "NO", "text": "NO", "insertion": [55, 0], "height": 10}]},
  {"handle": "30", "type": "LINE", "start": [0, -20], "end": [100, -20]},
  {"handle": "40", "type": "LWPOLYLINE", "vertices": [[0, 30], [40, 30], [40, 50], [0, 50]], "closed": true}
]})";

// An exception_ptr can only be looked into by throwing it again, so the stored error is rethrown
// and caught here. A call that succeeded gives an empty string, which the tests compare with
// QString(). The message is read as UTF-8 because the expected texts are Japanese.
QString errorText(const Outcome& o)
{
    try {
        if (o.error)
            std::rethrow_exception(o.error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The path that names the object in a call's result or argument, so that tests compare paths and
// not pointers. A null pointer or an object of another class gives an empty path, and the
// comparison then fails without a crash.
QString pathOf(const Variant& v)
{
    const auto object = std::dynamic_pointer_cast<ServerObject>(v.toObject());
    return object ? objectpaths::pathOf(*object) : QString();
}

} // namespace

// Each test gets a new session and window showing Fixture. call() invokes a member without
// waiting; a member that prompts leaves the prompt pending in input_ until mouse or key events
// sent to the window, or an answer queued in script_, complete it, and the callback then fills
// outcome_. The tests read outcome_ right after the event with no event loop between, so they also
// require that an answer is delivered before the event handler returns.
class TestDrawWindow : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, since all tests share it; the folder is removed with it.
    QTemporaryDir dataHome_;
    // The four objects build on one another: the input holds the script, the session the input,
    // the window both session and input. They are made in this order and must go in the reverse
    // one.
    std::unique_ptr<ScriptedInput> script_;
    std::unique_ptr<WindowInput> input_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<ServerWindow> window_;
    // Empty while the last call still waits for its answer, which is how the tests tell a pending
    // prompt from an answered one.
    std::optional<Outcome> outcome_;

    DrawingView& view() { return *window_->view(); }
    // The pixel of a point given in drawing units. It depends on the current zoom and rounds to
    // whole pixels, so a click may land up to half a pixel from the point aimed at on each axis.
    QPoint at(double x, double y) { return view().toScreen({x, y, 0}).toPoint(); }
    // Turns a name relative to the open document into a full object path: "Entity/10" gives
    // "/Document/<id>/Entity/10", and "" gives the document itself.
    QString part(const char* name)
    {
        const QString document = u"/Document/%1"_s.arg(session_->document()->id);
        return *name ? document + u'/' + QLatin1String(name) : document;
    }

    // Starts a member on the object at the relative path and returns at once, with the result to
    // come in outcome_. The arguments are moved into the call, and those the member fills come
    // back in outcome_->args.
    void call(const char* object, std::u16string_view member, VariantArray args,
              ordanex::cad::InvokeKind kind = ordanex::cad::InvokeKind::Method)
    {
        // Cleared before the call and not after it: the callback may run before invokeAsync
        // returns, as it does when an answer is already queued, and a result left from an earlier
        // call must not pass for this one.
        outcome_.reset();
        objectpaths::objectAt(*session_, part(object))->invokeAsync(member, kind, std::move(args), [this](Outcome o) {
            outcome_ = std::move(o);
        });
    }
    // Starts an entity prompt and checks that it waits. The empty Variants hold the places of the
    // arguments the call fills; args[0] becomes the picked entity and, for GetSubEntity, args[3]
    // the list of blocks around it. A failing QVERIFY here leaves only this helper, so the test
    // goes on, though it is already marked as failed.
    void getEntity(bool sub)
    {
        if (sub)
            call("Utility", u"GetSubEntity", {Variant(), Variant(), Variant(), Variant(), u"選択: "});
        else
            call("Utility", u"GetEntity", {Variant(), Variant(), u"選択: "});
        QVERIFY(!outcome_);
        QVERIFY(input_->pending());
    }

private slots:
    void initTestCase()
    {
        // The window keeps its settings and recovery copies there.
        QVERIFY(dataHome_.isValid());
        // Set before the first window is made, since init() runs only after this, so that no test
        // touches the settings of the user who runs it.
        qputenv("XDG_DATA_HOME", dataHome_.path().toLocal8Bit());
    }

    void init()
    {
        // The drawing is opened before the window is made, so the window has to show a document
        // that is already there. The zoom comes last, when the window has been shown at its size:
        // at() gives pixels for this zoom, and the clicks count on the whole fixture being in
        // view.
        script_ = std::make_unique<ScriptedInput>();
        input_ = std::make_unique<WindowInput>(*script_);
        session_ = std::make_unique<Session>(*input_);
        session_->open(readDrawingJson(Fixture), u"fixture.json");
        window_ = std::make_unique<ServerWindow>(*session_, *input_, u"drawserver"_s);
        window_->resize(800, 600);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        view().zoomExtents();
    }

    void cleanup()
    {
        // Users go before what they refer to: the window, then the session, then the input. The
        // script may stay, because init() replaces it when no input refers to it any more.
        window_.reset();
        session_.reset();
        input_.reset();
    }

    void titleNamesTheDrawingAndTheServer() { QCOMPARE(window_->windowTitle(), u"fixture.json - drawserver"_s); }

    // The point (61, 5) lies on the attribute's text, which starts at (55, 0) and is 10 high. The
    // same click gives block 20 to GetEntity and attribute 21 to GetSubEntity. The point (20, 40)
    // is the middle of the polyline, which spans 0 to 40 by 30 to 50: only its sides can be hit,
    // closed or not. The line is clicked 0.3 units below, within the pick tolerance.
    void aClickPicksWhatItHits_data()
    {
        QTest::addColumn<bool>("subEntity");
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<QString>("picked"); // handle of the entity the call returns; empty: missed
        QTest::newRow("text") << false << QPointF(9, 5) << "10";
        QTest::newRow("attribute picks its block") << false << QPointF(61, 5) << "20";
        QTest::newRow("attribute inside a block") << true << QPointF(61, 5) << "21";
        QTest::newRow("line, a little off it") << false << QPointF(70, -20.3) << "30";
        QTest::newRow("inside a polyline is empty space") << false << QPointF(20, 40) << "";
        QTest::newRow("empty space") << true << QPointF(85, 30) << "";
    }
    void aClickPicksWhatItHits()
    {
        QFETCH(bool, subEntity);
        QFETCH(QPointF, click);
        QFETCH(QString, picked);
        // Made before the prompt starts, as a spy records only what is emitted after it was
        // connected.
        QSignalSpy answers(input_.get(), &WindowInput::answered);
        getEntity(subEntity);
        QTest::mouseMove(&view(), QPoint(1, 1)); // a move to where the cursor stands is dropped
        QTest::mouseMove(&view(), at(click.x(), click.y()));
        // What lights up under the cursor must be what a click would take. It depends on the
        // prompt as well: over the attribute it is the block for GetEntity and the attribute
        // itself for GetSubEntity.
        QCOMPARE(view().hovered(), picked);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at(click.x(), click.y()));
        QVERIFY(!input_->pending());
        QCOMPARE(answers.size(), 1);
        // The spy holds a list of arguments for each emission; the answer is the second argument
        // of the first one.
        const auto answer = answers[0][1].value<PickAnswer>();
        if (picked.isEmpty()) {
            QCOMPARE(answer.kind, PickAnswer::Kind::Miss);
            QCOMPARE(window_->commandLine()->toPlainText().split(u'\n').last(), u"図形が見つかりません"_s);
            return;
        }
        QVERIFY(outcome_);
        QCOMPARE(errorText(*outcome_), QString());
        QCOMPARE(pathOf(outcome_->args[0]), part("Entity/") + picked);
        // The attribute's path alone does not tell where it sits, so the call also returns its
        // containers, and the block must be the first of them.
        if (subEntity)
            QCOMPARE(pathOf(outcome_->args[3].toArray().at(0)), part("Entity/20"));
    }

    // Each click but the last lies well under one unit from a snap point: (99.5, -19.6) is 0.5 and
    // 0.4 off the line's end at (100, -20). Midpoints are worked out from the ends: the line from
    // x 0 to 100 gives 50, the polyline's lower side from 0 to 40 gives 20. At (80, 20) nothing is
    // near, so the point stays free.
    void aPointSnapsToEndsMidpointsAndInsertions_data()
    {
        QTest::addColumn<QPointF>("click");
        QTest::addColumn<QPointF>("expected");
        QTest::addColumn<bool>("snapped");
        QTest::newRow("line end") << QPointF(99.5, -19.6) << QPointF(100, -20) << true;
        QTest::newRow("line midpoint") << QPointF(50.4, -20.4) << QPointF(50, -20) << true;
        QTest::newRow("polyline corner") << QPointF(40.3, 50.2) << QPointF(40, 50) << true;
        QTest::newRow("polyline side midpoint") << QPointF(20.2, 30.3) << QPointF(20, 30) << true;
        QTest::newRow("attribute insertion") << QPointF(55.3, 0.3) << QPointF(55, 0) << true;
        QTest::newRow("free point") << QPointF(80, 20) << QPointF(80, 20) << false;
    }
    void aPointSnapsToEndsMidpointsAndInsertions()
    {
        QFETCH(QPointF, click);
        QFETCH(QPointF, expected);
        QFETCH(bool, snapped);
        // The first argument is the base point, which the pending prompt then carries. An empty
        // Variant in its place means a prompt without one.
        call("Utility", u"GetPoint", {ordanex::cad::Point{0, 0, 0}, u"点: "});
        QVERIFY(input_->pending() && input_->pending()->basePoint);
        // Kept in one variable so that the move, the click and the expected world point below all
        // speak of the same pixel.
        const QPoint pos = at(click.x(), click.y());
        QTest::mouseMove(&view(), pos);
        // The snap shows already when the cursor moves, before the click that takes it.
        QCOMPARE(bool(view().snap()), snapped);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, pos);
        QVERIFY(outcome_);
        const ordanex::cad::Point p = outcome_->result.toPoint();
        // A snapped answer must be the entity's own coordinates, not those of the pixel. A free
        // one is the pixel's world point; rounding moves it at most half a pixel on each axis,
        // which is less than 1 / scale() in drawing units.
        if (snapped) {
            QCOMPARE(p.x, expected.x());
            QCOMPARE(p.y, expected.y());
        } else {
            // Where the pixel is: within a pixel of the point aimed at.
            const ordanex::cad::Point world = view().toWorld(pos);
            QCOMPARE(p.x, world.x);
            QCOMPARE(p.y, world.y);
            QVERIFY(std::abs(p.x - expected.x()) < 1 / view().scale());
        }
    }

    // The cursor's picks and snaps look only near it, through an index of where the entities
    // are: among a crowd of every kind, turned and overlapping, they find what a look through
    // the whole drawing finds.
    void theIndexFindsWhatTheWholeDrawingFinds()
    {
        // A fixed seed gives the same crowd on each run, so a failure can be repeated.
        std::mt19937 random(7);
        const auto any = [&](double from, double to) { return std::uniform_real_distribution(from, to)(random); };
        const auto point = [](double x, double y) { return QJsonArray{x, y}; };
        QJsonArray entities;
        for (int i = 0; i < 400; ++i) {
            const double x = any(0, 200), y = any(0, 200);
            // The remainder deals out the five kinds evenly, 80 of each among the 400.
            switch (i % 5) {
            case 0:
                entities.append(QJsonObject{{u"type"_s, u"LINE"_s},
                                            {u"start"_s, point(x, y)},
                                            {u"end"_s, point(x + any(-15, 15), y + any(-15, 15))}});
                break;
            case 1:
                entities.append(
                    QJsonObject{{u"type"_s, u"CIRCLE"_s}, {u"center"_s, point(x, y)}, {u"radius"_s, any(1, 8)}});
                break;
            case 2:
                entities.append(QJsonObject{{u"type"_s, u"TEXT"_s},
                                            {u"text"_s, u"T%1"_s.arg(i)},
                                            {u"insertion"_s, point(x, y)},
                                            {u"height"_s, any(1, 4)},
                                            {u"rotation"_s, any(0, 360)}});
                break;
            case 3: // its attribute stands away from it
                entities.append(
                    QJsonObject{{u"type"_s, u"INSERT"_s},
                                {u"name"_s, u"PART"_s},
                                {u"insertion"_s, point(x, y)},
                                {u"attributes"_s,
                                 QJsonArray{QJsonObject{{u"tag"_s, u"NO"_s},
                                                        {u"text"_s, u"P%1"_s.arg(i)},
                                                        {u"insertion"_s, point(x + any(5, 20), y + any(-10, 10))},
                                                        {u"height"_s, 2},
                                                        {u"rotation"_s, any(0, 360)}}}}});
                break;
            // Triangles, open and closed by turns: i is 4, 9, 14 and so on here, so i % 2 closes
            // the one at 4, leaves the one at 9 open, and so on. An open one lacks its third side,
            // which must then be neither hit nor snapped to.
            default:
                entities.append(QJsonObject{
                    {u"type"_s, u"LWPOLYLINE"_s},
                    {u"vertices"_s, QJsonArray{point(x, y), point(x + any(-20, 20), y), point(x, y + any(-20, 20))}},
                    {u"closed"_s, i % 2 == 0}});
            }
        }
        const DrawingFile file =
            readDrawingJson(QJsonDocument(QJsonObject{{u"entities"_s, entities}}).toJson(QJsonDocument::Compact));
        // A reference into file, and the index is built from it, so file has to live to the end of
        // the test.
        const Drawing& d = file.drawing;
        const PickIndex index(d);
        int hits = 0, snaps = 0;
        // About 100 rows of 122 points, each with a narrow and a wide tolerance, make some 24,500
        // probes. The grid starts 10 units before the range the entities are placed in and ends 20
        // after it, so the edges and the empty space around are probed too.
        for (double y = -10; y <= 220; y += 2.3)
            for (double x = -10; x <= 220; x += 1.9)
                for (double tolerance : {0.4, 3.0}) {
                    const Point p{x, y, 0};
                    const auto hit = entityAt(d, p, tolerance);
                    // Without an index the search goes through the whole drawing, and that result
                    // is the measure. Where entities overlap, several are within reach, and the
                    // index must lead to the same one of them.
                    QCOMPARE(entityAt(d, p, tolerance, &index), hit);
                    hits += hit ? 1 : 0;
                    const auto snap = snapNear(d, p, tolerance);
                    const auto indexed = snapNear(d, p, tolerance, &index);
                    // Compared before the points: QCOMPARE leaves the test on a mismatch, so
                    // indexed is not dereferenced below when it is empty.
                    QCOMPARE(bool(indexed), bool(snap));
                    if (snap) {
                        QCOMPARE(indexed->kind, snap->kind);
                        QCOMPARE(indexed->point.x, snap->point.x);
                        QCOMPARE(indexed->point.y, snap->point.y);
                        ++snaps;
                    }
                }
        // The probes met the crowd often, so that the comparison says something.
        QVERIFY(hits > 1000 && snaps > 1000);
    }

    // Only a leading @ makes the numbers relative: with the base point (100, -20), "@5,0" gives
    // (105, -20), while "-2.5 , 7 ,0 " stays absolute although there is a base point. Without a
    // base point "@5,0" has nothing to start from and is refused.
    void typedCoordinatesAnswerAPointPrompt_data()
    {
        QTest::addColumn<bool>("withBase");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QPointF>("expected"); // NaN: refused, the prompt stays
        const QPointF refused(qQNaN(), qQNaN());
        QTest::newRow("absolute") << false << "10,20" << QPointF(10, 20);
        QTest::newRow("absolute with z and blanks") << true << "-2.5 , 7 ,0 " << QPointF(-2.5, 7);
        QTest::newRow("relative to the base point") << true << "@5,0" << QPointF(105, -20);
        QTest::newRow("full-width, as an input method types") << false << "１０，２０" << QPointF(10, 20);
        QTest::newRow("relative without a base point") << false << "@5,0" << refused;
        QTest::newRow("one number") << false << "10" << refused;
        QTest::newRow("not a number") << true << "x,1" << refused;
    }
    void typedCoordinatesAnswerAPointPrompt()
    {
        QFETCH(bool, withBase);
        QFETCH(QString, typed);
        QFETCH(QPointF, expected);
        call("Utility", u"GetPoint", {withBase ? Variant(ordanex::cad::Point{100, -20, 0}) : Variant(), u"点: "});
        view().setFocus();
        // The first key over the drawing moves the focus to the input line, which takes the rest;
        // sent as a keyboard or an input method sends them, full-width characters too.
        QLineEdit* input = window_->commandInput();
        // The first character goes to the drawing and the others to the input line. The comparison
        // of the whole text below shows that the first one was neither lost nor doubled when the
        // focus moved.
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const QChar c = typed.at(i);
            QKeyEvent press(QEvent::KeyPress, c.isSpace() ? int(Qt::Key_Space) : 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(i == 0 ? static_cast<QWidget*>(&view()) : input, &press);
        }
        QCOMPARE(input->text(), typed);
        QTest::keyClick(input, Qt::Key_Return);
        // NaN does not compare equal even to itself, so the refused rows are told by qIsNaN.
        if (qIsNaN(expected.x())) {
            QVERIFY(!outcome_);
            QVERIFY(input_->pending());
            // The command line says why, under the prompt.
            QVERIFY(window_->commandLine()->toPlainText().split(u'\n').last() != u"点: "_s);
            // Esc in the command input cancels the prompt as in the drawing.
            QTest::keyClick(input, Qt::Key_Escape);
            QVERIFY(outcome_);
            QCOMPARE(errorText(*outcome_), u"*キャンセル*"_s);
            QVERIFY(input->text().isEmpty());
            return;
        }
        QVERIFY(outcome_);
        QCOMPARE(errorText(*outcome_), QString());
        const ordanex::cad::Point p = outcome_->result.toPoint();
        QCOMPARE(p.x, expected.x());
        QCOMPARE(p.y, expected.y());
        QVERIFY(input->text().isEmpty());
    }

    // Both rectangles cover x from -5 to 45 and y from -25 to 55. The text and the polyline lie
    // inside, the line from x 0 to 100 is cut at 45, and the block at 50 stays out. A window takes
    // only what is inside whole, a crossing also what it cuts.
    void windowAndCrossingSelections_data()
    {
        QTest::addColumn<bool>("crossing");
        QTest::addColumn<bool>("drag");       // dragged out, or two clicks
        QTest::addColumn<bool>("rightClick"); // ends the selection; otherwise Enter
        QTest::addColumn<QStringList>("selected");
        // The rectangle holds the text and the polyline whole and cuts the line.
        QTest::newRow("window, dragged, Enter") << false << true << false << QStringList{"10", "40"};
        QTest::newRow("window, two clicks, right click") << false << false << true << QStringList{"10", "40"};
        QTest::newRow("crossing, dragged, right click") << true << true << true << QStringList{"10", "30", "40"};
        QTest::newRow("crossing, two clicks, Enter") << true << false << false << QStringList{"10", "30", "40"};
    }
    void windowAndCrossingSelections()
    {
        QFETCH(bool, crossing);
        QFETCH(bool, drag);
        QFETCH(bool, rightClick);
        QFETCH(QStringList, selected);
        call("SelectionSet", u"SelectOnScreen", {});
        // The direction alone makes the difference: from left to right it is a window, from right
        // to left a crossing.
        const QPoint from = crossing ? at(45, 55) : at(-5, 55);
        const QPoint to = crossing ? at(-5, -25) : at(45, -25);
        if (drag) {
            QTest::mousePress(&view(), Qt::LeftButton, {}, from);
            QTest::mouseMove(&view(), to);
            QTest::mouseRelease(&view(), Qt::LeftButton, {}, to);
        } else {
            QTest::mouseClick(&view(), Qt::LeftButton, {}, from);
            QTest::mouseMove(&view(), to);
            QTest::mouseClick(&view(), Qt::LeftButton, {}, to);
        }
        // The gathered handles can be read while the selection is still open; the document's
        // selection is checked only after the call has ended.
        QCOMPARE(view().gathered(), selected);
        // A click on the attribute adds its block.
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at(61, 5));
        QVERIFY(!outcome_);
        if (rightClick)
            QTest::mouseClick(&view(), Qt::RightButton, {}, at(80, 30));
        else
            QTest::keyClick(&view(), Qt::Key_Return);
        QVERIFY(outcome_);
        QCOMPARE(errorText(*outcome_), QString());
        // The block comes last although 20 is not the highest handle: the selection keeps the
        // order in which things were added.
        QCOMPARE(qtext::list(session_->document()->selection), selected << u"20"_s);
    }

    void escCancelsThePendingPrompt_data()
    {
        QTest::addColumn<bool>("atWindow"); // the key reaches the main window, not the drawing
        QTest::newRow("in the drawing") << false;
        QTest::newRow("at the window") << true;
    }
    void escCancelsThePendingPrompt()
    {
        QFETCH(bool, atWindow);
        // One entity is gathered before Esc, so the test shows that a cancelled selection drops
        // what it had and leaves the document's selection empty.
        call("SelectionSet", u"SelectOnScreen", {});
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at(9, 5));
        QTest::keyClick(atWindow ? static_cast<QWidget*>(window_.get()) : &view(), Qt::Key_Escape);
        QVERIFY(outcome_);
        QCOMPARE(errorText(*outcome_), u"*キャンセル*"_s);
        QVERIFY(session_->document()->selection.empty());
        QVERIFY(!input_->pending());
        QVERIFY(view().gathered().isEmpty());
        // With nothing pending Esc does nothing.
        QTest::keyClick(&view(), Qt::Key_Escape);
    }

    void theScriptedQueueAnswersBesideTheWindow()
    {
        // A prompt waiting in the window takes an answer queued later.
        getEntity(false);
        // With a prompt waiting, queue() answers it at once, so the outcome is there on the next
        // line.
        script_->queue({PickAnswer::Kind::Entity, u"30", {}, {}});
        QVERIFY(outcome_);
        QCOMPARE(pathOf(outcome_->args[0]), part("Entity/30"));
        QVERIFY(!input_->pending());

        // Once the operator answered, the next queued answer belongs to the next prompt.
        getEntity(false);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at(9, 5));
        QCOMPARE(pathOf(outcome_->args[0]), part("Entity/10"));
        getEntity(false);
        script_->queue({PickAnswer::Kind::Entity, u"40", {}, {}});
        QCOMPARE(pathOf(outcome_->args[0]), part("Entity/40"));

        // An answer queued in advance is taken without the window.
        script_->queue({PickAnswer::Kind::Entity, u"10", {}, {}});
        // Called directly, since getEntity() requires the prompt to be left pending, and here it
        // must not be.
        call("Utility", u"GetEntity", {Variant(), Variant(), u"選択: "});
        QVERIFY(outcome_);
        QVERIFY(!input_->pending());
    }

    void promptsAndAnswersShowOnTheCommandLine()
    {
        call("Utility", u"Prompt", {u"こんにちは"});
        // The calls here go straight to the session's objects and not over the bus, so the test
        // itself has to tell the window that something happened.
        window_->busChanged();
        call("Utility", u"GetPoint", {Variant(), u"基点を指示: "});
        // This is the end of the line, and the click snaps to it. That is why the echoed answer
        // can be expected as exactly "100,-20".
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at(100, -20));
        QCOMPARE(window_->commandLine()->toPlainText().split(u'\n'),
                 (QStringList{u"こんにちは"_s, u"基点を指示: "_s, u"100,-20"_s}));
    }

    void undoAndRedoWholeGroups()
    {
        Document& d = *session_->document();
        // Counts every entity in the drawing's order, not only texts, so it is compared with the
        // count before.
        const auto texts = [&] { return qsizetype(d.drawing.order().size()); };
        const qsizetype before = texts();
        // The marks make one group of both texts: a single undo takes the count back by two, and a
        // single redo brings both again.
        call("", u"StartUndoMark", {});
        call("ModelSpace", u"AddText", {u"x", ordanex::cad::Point{0, 0, 0}, 2.5});
        call("ModelSpace", u"AddText", {u"y", ordanex::cad::Point{0, 5, 0}, 2.5});
        call("", u"EndUndoMark", {});
        window_->busChanged();
        auto* undo = window_->findChild<QAction*>(u"undo"_s);
        auto* redo = window_->findChild<QAction*>(u"redo"_s);
        QVERIFY(undo->isEnabled() && !redo->isEnabled());
        undo->trigger();
        QCOMPARE(texts(), before);
        QVERIFY(!undo->isEnabled() && redo->isEnabled());
        redo->trigger();
        QCOMPARE(texts(), before + 2);
        QCOMPARE(d.undoGroups(), 1); // the redone group can be undone again
        undo->trigger();
        QCOMPARE(texts(), before);
        // A change over the bus leaves nothing to redo.
        window_->busChanged();
        QVERIFY(!redo->isEnabled());
    }

    // A replace (one group), then a text poured into a frame (no group): each Ctrl+Z takes back
    // one of them, the pour first, and each Ctrl+Y makes one again.
    void ctrlZTakesBackOneOperation()
    {
        // Shortcuts are matched only in an active window, so without this wait the Ctrl keys below
        // could go unheard.
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        Document& d = *session_->document();
        // The text of an entity, or "(none)" when the drawing does not hold it, so that one
        // comparison tells removed from changed.
        const auto text = [&](std::u16string_view handle) {
            const Entity* e = std::as_const(d.drawing).find(handle);
            return e ? qtext::str(e->text) : u"(none)"_s;
        };
        call("", u"StartUndoMark", {});
        call("Entity/10", u"TextString", {u"六角ボルト"}, ordanex::cad::InvokeKind::PropertyPut);
        call("", u"EndUndoMark", {});
        getEntity(false);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at(40, 40)); // the frame's right side
        QCOMPARE(pathOf(outcome_->args.at(0)), part("Entity/40"));
        call("ModelSpace", u"AddText", {u"枠の文字", ordanex::cad::Point{5, 35, 0}, 10.0});
        // The last part of the new entity's path is its handle, by which it is looked up after
        // each key.
        const QString poured = pathOf(outcome_->result).section(u'/', -1);
        window_->busChanged();

        const auto key = [&](Qt::Key k) { QTest::keyClick(window_.get(), k, Qt::ControlModifier); };
        // The text added outside any mark is a step of its own, so the first Ctrl+Z removes it and
        // leaves the replaced text alone.
        key(Qt::Key_Z);
        QCOMPARE(text(u"10"), u"六角ボルト"_s);
        QCOMPARE(text(qtext::view(poured)), u"(none)"_s);
        key(Qt::Key_Z);
        QCOMPARE(text(u"10"), u"ABC"_s);
        QVERIFY(!window_->findChild<QAction*>(u"undo"_s)->isEnabled());
        key(Qt::Key_Y);
        QCOMPARE(text(u"10"), u"六角ボルト"_s);
        QCOMPARE(text(qtext::view(poured)), u"(none)"_s);
        key(Qt::Key_Y);
        QCOMPARE(text(qtext::view(poured)), u"枠の文字"_s);
        // Both changes are back, yet only the replace counts as a group; the pour returns as it
        // was made, outside one.
        QCOMPARE(d.undoGroups(), 1);
    }

    // ファイル → 印刷 / 書き出し: the dialog's controls by their names, a PNG of the view.
    void plotDialogWritesTheView()
    {
        QAction* plot = window_->findChild<QAction*>(u"plot"_s);
        QVERIFY(plot);
        QCOMPARE(plot->text(), u"印刷 / 書き出し…"_s);
        QTemporaryDir dir;
        // The dialog is never shown: its controls are looked up by accessible name and write() is
        // called directly. write() returns the reason for a failure, or an empty string when the
        // file was written.
        PlotDialog dialog(*session_, view());
        for (const QString& name : {u"ファイル"_s, u"用紙サイズ"_s, u"向き"_s, u"背景"_s, u"範囲"_s}) {
            const auto widgets = dialog.findChildren<QWidget*>();
            QVERIFY2(
                std::any_of(widgets.begin(), widgets.end(), [&](QWidget* w) { return w->accessibleName() == name; }),
                qPrintable(name));
        }
        QVERIFY(!dialog.write().isEmpty()); // no file yet
        dialog.fileEdit()->setText(dir.filePath(u"view.png"_s));
        QCOMPARE(dialog.write(), QString());
        // A QImage is null when the file is missing or cannot be decoded, so this checks the
        // content and not just that a file exists.
        QVERIFY(!QImage(dir.filePath(u"view.png"_s)).isNull());
    }
};

QTEST_MAIN(TestDrawWindow)
#include "tst_drawwindow.moc"
