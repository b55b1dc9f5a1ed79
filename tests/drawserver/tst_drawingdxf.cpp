// DXF drawings: saved and opened again by the drawing server, and exchanged with an independent
// DXF library (ezdxf) in both directions.
#include "DrawingDxf.h"
#include "DrawingFiles.h"
#include "DxfWriter.h"
#include "QtStrings.h"
#include "cad/AutomationError.h"
#include "model/ServerObject.h"
#include "model/Session.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

using namespace drawserver;

namespace {

// The tolerance is relative to a and never below 1e-9: for a = 5000 a difference of 5e-6 passes,
// for a = 0 or a = 0.5 one of 1e-9. The bound comes from a alone, so swapping the arguments can
// matter at the very edge. A NaN on either side makes the comparison false.
bool near(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

// Equal JSON, numbers up to rounding (angles pass through degrees in a DXF file).
bool sameJson(const QJsonValue& a, const QJsonValue& b)
{
    // Must come before the final ==, which would compare numbers exactly; 90 degrees turned to
    // radians and back may differ in the last digit.
    if (a.isDouble() && b.isDouble())
        return near(a.toDouble(), b.toDouble());
    if (a.isArray() && b.isArray()) {
        const QJsonArray x = a.toArray(), y = b.toArray();
        // The loop runs over x only, so without this a longer y would pass unnoticed.
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i]))
                return false;
        return true;
    }
    if (a.isObject() && b.isObject()) {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // keys() is sorted, so the order in which members were written does not matter. Once the
        // lists are equal, going through x's keys covers y's as well.
        if (x.keys() != y.keys())
            return false;
        for (const QString& key : x.keys())
            if (!sameJson(x[key], y[key]))
                return false;
        return true;
    }
    // Reached by strings, booleans, null and values of different types. Two absent members are
    // both undefined and so count as equal, which lets a caller compare a key that neither side
    // has.
    return a == b;
}

// Compares drawings by way of the model's own JSON, so a test need not know the fields of each
// entity kind. Text that does not parse as an object would give an empty one.
QJsonObject drawingJson(const Drawing& drawing, const Variables& variables = {})
{
    return QJsonDocument::fromJson(writeDrawingJson(drawing, variables)).object();
}

// Takes objects only: an array or a plain value comes out as "{}". Compact form keeps a failure
// message on one line.
QString dump(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller has to
// compare with content it knows is there.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An existing file is truncated, and a short write counts as failure. The file is closed when the
// function returns, so the path can be handed straight to the server or to another process.
bool writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The first line where two texts differ, as "line N: actual instead of expected"; empty when
// they are the same.
QString firstDifference(const QByteArray& actual, const QByteArray& expected)
{
    const QList<QByteArray> a = actual.split('\n'), e = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i)
        if (a.value(i) != e.value(i))
            return QStringLiteral("line %1: %2 instead of %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(a.value(i)), QString::fromUtf8(e.value(i)));
    return {};
}

// Handles are hexadecimal and are compared as numbers, because as strings "100" would sort before
// "FF". "2A" gives 42; empty or unreadable text gives 0, which is below every real handle.
quint64 handleValue(const QString& handle)
{
    return handle.toULongLong(nullptr, 16);
}

// The model's alignment code of DXF's horizontal and vertical alignment.
int alignmentOf(int horizontal, int vertical)
{
    // The key is the pair of DXF groups 72 and 73. A text centred across and at middle height, (1,
    // 2), becomes 10, the code used for several texts of EveryKind.
    static const QMap<QPair<int, int>, int> codes{{{0, 0}, 0},  {{1, 0}, 1},  {{2, 0}, 2}, {{0, 2}, 9},
                                                  {{1, 2}, 10}, {{2, 2}, 11}, {{2, 1}, 14}};
    // The default is -1 because value() would otherwise give 0, and an unexpected pair would then
    // pass for a left-aligned text.
    return codes.value({horizontal, vertical}, -1);
}

bool samePoint(const QJsonValue& peer, const Point& p)
{
    // A missing member turns into an empty array and a flat point has two numbers; both fail the
    // size test, so the peer must give all three coordinates.
    const QJsonArray a = peer.toArray();
    return a.size() == 3 && near(a[0].toDouble(), p.x) && near(a[1].toDouble(), p.y) && near(a[2].toDouble(), p.z);
}

// Where an entity of the model differs from ezdxf's view of it; empty when it does not.
QString differences(const Drawing& drawing, const Entity& e, const QJsonObject& peer)
{
    // Mismatches are collected rather than returned at the first, so that one failed run names
    // every field that is off.
    QStringList diff;
    const auto check = [&](bool same, const char* what) {
        if (!same)
            diff << QLatin1String(what);
    };
    // R12 has no LWPOLYLINE and stores a POLYLINE with separate vertices, while the model has one
    // polyline kind. Both names are treated as the same type here, or each R12 polyline would be
    // reported.
    QString type = peer["type"].toString();
    if (type == u"POLYLINE")
        type = QStringLiteral("LWPOLYLINE");
    check(type == qtext::str(dxfType(e.kind)), "type");
    check(peer["layer"].toString() == qtext::str(e.layer), "layer");
    check(peer["color"].toInt() == e.color, "color");
    // The three text kinds share their checks by falling through: a definition is checked for
    // prompt, tag and text, an attribute for tag and text, a plain text for the text fields alone.
    // Their order in the switch therefore matters.
    switch (e.kind) {
    case EntityKind::AttributeDefinition:
        check(peer["prompt"].toString() == qtext::str(e.prompt), "prompt");
        [[fallthrough]];
    case EntityKind::Attribute:
        check(peer["tag"].toString() == qtext::str(e.tag), "tag");
        [[fallthrough]];
    case EntityKind::Text:
        check(peer["text"].toString() == qtext::str(e.text), "text");
        check(peer["style"].toString() == qtext::str(e.style), "style");
        check(near(peer["height"].toDouble(), e.height), "height");
        check(near(peer["scaleFactor"].toDouble(), e.scaleFactor), "scaleFactor");
        // The peer gives degrees and the model holds radians: the definition turned by 0.25 in
        // EveryKind has to come out as about 14.3239.
        check(near(peer["rotation"].toDouble(), e.rotation * 180 / std::numbers::pi), "rotation");
        check(alignmentOf(peer["halign"].toInt(), peer["valign"].toInt()) == e.alignment, "alignment");
        check(samePoint(peer["insertion"], e.insertion), "insertion");
        // A left-aligned text is placed by its first point alone, so its second point is not
        // compared.
        check(e.alignment == 0 || samePoint(peer["alignmentPoint"], e.alignmentPoint), "alignmentPoint");
        break;
    case EntityKind::MText:
        check(peer["text"].toString() == qtext::str(e.text), "text");
        check(peer["style"].toString() == qtext::str(e.style), "style");
        check(samePoint(peer["insertion"], e.insertion), "insertion");
        check(near(peer["height"].toDouble(), e.height), "height");
        check(near(peer["width"].toDouble(), e.width), "width");
        check(peer["attachment"].toInt() == e.attachment, "attachment");
        break;
    case EntityKind::Line:
        check(samePoint(peer["start"], e.start) && samePoint(peer["end"], e.end), "ends");
        break;
    case EntityKind::Polyline: {
        const QJsonArray vertices = peer["vertices"].toArray();
        // The counts are compared first and "same" is tested in the loop condition, which keeps
        // the index inside the model's vertices when the counts differ.
        bool same = vertices.size() == qsizetype(e.vertices.size());
        for (qsizetype i = 0; same && i < vertices.size(); ++i)
            same = samePoint(vertices[i], e.vertices[size_t(i)]);
        check(same, "vertices");
        check(peer["closed"].toBool() == e.closed, "closed");
        const QJsonArray bulges = peer["bulges"].toArray();
        // The peer must give one bulge for each vertex, but the model may hold fewer: those past
        // the end of its list count as 0, a straight segment. Four vertices with an empty list in
        // the model thus match 0, 0, 0, 0.
        bool sameBulges = bulges.size() == vertices.size();
        for (qsizetype i = 0; sameBulges && i < bulges.size(); ++i)
            sameBulges = near(bulges[i].toDouble(), size_t(i) < e.bulges.size() ? e.bulges[size_t(i)] : 0.0);
        check(sameBulges, "bulges");
        break;
    }
    case EntityKind::Circle:
        check(samePoint(peer["center"], e.center) && near(peer["radius"].toDouble(), e.radius), "circle");
        break;
    case EntityKind::BlockReference: {
        check(peer["name"].toString() == qtext::str(e.blockName), "name");
        check(samePoint(peer["insertion"], e.insertion), "insertion");
        check(samePoint(peer["scale"], e.scale), "scale");
        check(near(peer["rotation"].toDouble(), e.rotation * 180 / std::numbers::pi), "rotation");
        const QJsonArray attributes = peer["attributes"].toArray();
        check(attributes.size() == qsizetype(e.attributes.size()), "attribute count");
        // Differing counts are already noted above; the smaller one bounds the loop, so the
        // attributes that both sides have are still compared.
        for (qsizetype i = 0; i < std::min(attributes.size(), qsizetype(e.attributes.size())); ++i) {
            const QJsonObject a = attributes[i].toObject();
            check(normalHandle(qtext::view(a["handle"].toString())) == e.attributes[size_t(i)], "attribute handle");
            // A block reference holds only the handles of its attributes, which are entities of
            // the drawing themselves. The recursive call ends in the Attribute case, so it goes
            // one level deep.
            const QString inner = differences(drawing, drawing.at(e.attributes[size_t(i)]), a);
            if (!inner.isEmpty())
                diff << QStringLiteral("attribute %1 (%2)").arg(qtext::str(e.attributes[size_t(i)]), inner);
        }
        break;
    }
    }
    return diff.join(u", ");
}

QString differences(const Drawing& drawing, const Handles& model, const QJsonArray& entities)
{
    // The handle lists are compared before any entity. A lost, added or reordered entity is then
    // reported as two lists, and the lookups by handle below only meet handles that the model
    // lists.
    QStringList handles;
    for (const QJsonValue& e : entities)
        handles << qtext::str(*normalHandle(qtext::view(e["handle"].toString())));
    const QStringList order = qtext::list(model);
    if (handles != order)
        return QStringLiteral("handles %1, model %2").arg(handles.join(u' '), order.join(u' '));
    // Stops at the first entity that differs and adds the peer's whole view of it to the message.
    for (const QJsonValue& e : entities) {
        const QString diff = differences(drawing, drawing.at(qtext::view(e["handle"].toString())), e.toObject());
        if (!diff.isEmpty())
            return QStringLiteral("%1: %2 in %3").arg(e["handle"].toString(), diff, dump(e));
    }
    return {};
}

// Every entity of model space and of each block definition in the same order with the same
// handle and fields, and every layer of ezdxf's view with its colour.
QString differences(const Drawing& drawing, const QJsonObject& peer)
{
    // Model space, blocks, layers and text styles are taken in turn, and the first difference is
    // the result. Later parts may thus be wrong too when an earlier one is reported.
    QString diff = differences(drawing, drawing.order(), peer["entities"].toArray());
    if (!diff.isEmpty())
        return diff;
    const QJsonArray blocks = peer["blocks"].toArray();
    // With equal counts it is enough to look up each of the peer's blocks by name in the model; a
    // block known to the model alone would show in the count.
    if (blocks.size() != qsizetype(drawing.blockNames().size()))
        return QStringLiteral("%1 blocks, model %2")
            .arg(blocks.size())
            .arg(qtext::list(drawing.blockNames()).join(u' '));
    for (const QJsonValue& b : blocks) {
        const BlockDefinition* definition = drawing.block(qtext::view(b["name"].toString()));
        // An unknown name gives a null definition, so that is tested before the base point is
        // read.
        if (!definition || !samePoint(b["base"], definition->base))
            return QStringLiteral("block %1").arg(b["name"].toString());
        diff = differences(drawing, definition->entities, b["entities"].toArray());
        if (!diff.isEmpty())
            return QStringLiteral("block %1: %2").arg(b["name"].toString(), diff);
    }
    // Only the model's layers are looked up, so the peer may have more of them. A negative colour
    // number in DXF marks a layer that is off; abs() lets a model layer of -5 match the peer's 5.
    const QJsonObject layers = peer["layers"].toObject();
    for (const Layer& layer : drawing.layers)
        if (!layers.contains(qtext::str(layer.name)) || layers[qtext::str(layer.name)].toInt() != std::abs(layer.color))
            return QStringLiteral("layer %1").arg(qtext::str(layer.name));
    // ezdxf's Standard of a new drawing has no font in memory but "txt" in its file.
    const QJsonObject styles = peer["styles"].toObject();
    // As with layers, the peer may have styles beyond the model's. A style it does not know gives
    // an empty array and is reported; otherwise the pair of font and big font must match, unless
    // the peer's font name is empty.
    for (const TextStyle& style : drawing.textStyles) {
        const QJsonArray fonts = styles[qtext::str(style.name)].toArray();
        if (fonts.isEmpty()
            || (!fonts[0].toString().isEmpty()
                && fonts != QJsonArray{qtext::str(style.font), qtext::str(style.bigFont)}))
            return QStringLiteral("text style %1").arg(qtext::str(style.name));
    }
    return {};
}

// The drawing of the round trip and exchange tests, with every kind the model has.
const char* const EveryKind = R"({"variables": {"DIMSCALE": 50},
  "blocks": [{"name": "部品", "base": [1, 2, 0], "entities": [
    {"handle": "20", "type": "LINE", "start": [0, 0], "end": [10, 0]},
    {"handle": "21", "type": "ATTDEF", "tag": "NO", "prompt": "番号", "text": "", "insertion": [0, 0], "height": 2.5},
    {"handle": "22", "type": "ATTDEF", "tag": "名前", "prompt": "", "text": "未定", "height": 2.5, "alignment": 10,
     "alignmentPoint": [10, -5], "rotation": 0.25}]}],
  "entities": [
    {"handle": "2A", "type": "TEXT", "text": "M6", "insertion": [10, 0], "height": 2.5},
    {"handle": "2B", "type": "TEXT", "text": "六角ボルト", "height": 3, "alignment": 10,
     "alignmentPoint": [50, 5, 1], "scaleFactor": 0.8, "rotation": 0.5},
    {"handle": "2C", "type": "TEXT", "text": "ｶﾅ・① ½", "height": 2, "alignment": 9, "alignmentPoint": [0, 5]},
    {"handle": "2D", "type": "TEXT", "text": "右", "height": 2, "alignment": 11, "alignmentPoint": [9, 5],
     "rotation": 3.14159},
    {"handle": "30", "type": "INSERT", "name": "部品", "insertion": [0, 100], "scale": [2, 2, 1],
     "rotation": 1.5707963267948966, "attributes": [
      {"handle": "31", "tag": "NO", "text": "1", "insertion": [5, 100], "height": 2.5},
      {"handle": "32", "tag": "名前", "text": "座金", "alignment": 10, "alignmentPoint": [5, 95], "height": 2.5}]},
    {"handle": "40", "type": "LINE", "start": [0, 0], "end": [100, 0.1, 2]},
    {"handle": "41", "type": "LWPOLYLINE", "vertices": [[0, 0], [80, 0], [80, 12], [0, 12]], "closed": true},
    {"handle": "42", "type": "LWPOLYLINE", "vertices": [[0, 20], [5, 25], [9, 20]]},
    {"handle": "43", "type": "MTEXT", "text": "注記\\P二行目 {\\fArial;x}", "insertion": [0, 50], "height": 3, "width": 40},
    {"handle": "44", "type": "CIRCLE", "center": [5, 5], "radius": 2}
  ]})";

} // namespace

// Qt Test runs the private slots in the order declared, each once per row of the _data slot of the
// same name. One object serves them all, so the folder and the cached placement cases are shared
// between tests. Helpers stay out of the slots section, where they would be taken for tests.
class TestDrawingDxf : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savedAndOpenedAgain_data();
    void savedAndOpenedAgain();
    void opensFilesOfAnotherProgram_data();
    void opensFilesOfAnotherProgram();
    void savesFilesAnotherProgramReads_data();
    void savesFilesAnotherProgramReads();
    void newDrawingKeepsItsGroups();
    void writesHandlesThatResolve_data();
    void writesHandlesThatResolve();
    void keepsWhatTheSessionDidNotChange_data();
    void keepsWhatTheSessionDidNotChange();
    void refusesWhatTheFileCannotHold();
    void jsonFileKeepsWhatTheModelHolds();
    void damagedFileLeavesTheDrawing_data();
    void damagedFileLeavesTheDrawing();
    void savesByExtensionReplacingTheFile();
    void mirroredRecordsKeepTheirEdits_data();
    void mirroredRecordsKeepTheirEdits();
    void keepsChangedTextsInPlace_data();
    void keepsChangedTextsInPlace();
    void savesChangedTextsInPlace();
    void splinesOfTooHighDegree_data();
    void splinesOfTooHighDegree();

private:
    QJsonObject peer(const QStringList& arguments);
    // Texts and attributes of every alignment written by ezdxf, and for a change of each where
    // ezdxf's text layout puts its first and second point.
    const QJsonArray& placementCases();
    // The path is fixed, but the file is written by the call of ezdxf in placementCases(), so that
    // has to run before anything opens it.
    QString placementsPath() const { return dir_.filePath(QStringLiteral("placements.dxf")); }

    // Filled by the first call of placementCases(), which hands out a reference to it, and not
    // changed after that.
    QJsonArray placementCases_;

    // The folder goes with everything in it when the test object is destroyed. All tests write
    // here, so their file names carry prefixes such as "peer-", "sample-" and "ours-" and the
    // row's arguments or version.
    QTemporaryDir dir_;
};

void TestDrawingDxf::initTestCase()
{
    // The path is compiled in and is empty when configuring found no interpreter. A failure in
    // initTestCase() keeps Qt Test from running the other tests, so this one message stands in
    // place of a row of failed exchanges.
    QVERIFY2(!QStringLiteral(ORDANEX_EZDXF_PYTHON).isEmpty(),
             "no python3 that imports ezdxf was found at configure time: install python3-ezdxf");
}

// Runs the ezdxf script with a command as the first argument ("write", "dump", "sample", "compare"
// or "placements") and returns the JSON object it prints. Every failure comes back as an empty
// object, so a caller has to test for that before trusting a comparison with it.
QJsonObject TestDrawingDxf::peer(const QStringList& arguments)
{
    QProcess python;
    python.start(QStringLiteral(ORDANEX_EZDXF_PYTHON), QStringList{QStringLiteral(ORDANEX_EZDXF_PEER)} + arguments);
    // False when the program did not start as well as when it runs longer than a minute. The
    // script's error output goes to the test log, since the caller only sees an empty object.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

void TestDrawingDxf::savedAndOpenedAgain_data()
{
    // Each row is a drawing in JSON that must survive being written as DXF and read again; most of
    // them aim at one rule of the text or number encoding.
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("every kind") << QByteArray(EveryKind);
    QTest::newRow("no entities") << QByteArray(R"({"entities": []})");
    // Line breaks and tabs must not break the line structure of the file; a caret is escaped.
    QTest::newRow("control characters") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "a\tb\nc^d^J", "insertion": [0, 0], "height": 1},
                          {"type": "MTEXT", "text": "x\ny", "insertion": [0, 0], "height": 1}]})");
    // Beyond the 16 bits of a \U+ escape: written as two escapes, which ezdxf cannot read back.
    QTest::newRow("surrogate pair") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "𠮟る", "insertion": [0, 0], "height": 1}]})");
    // Longer than one 250-byte piece of an MTEXT once escaped.
    QTest::newRow("long multi-line text")
        << (R"({"entities": [{"type": "MTEXT", "text": ")" + QString(120, QChar(u'図')).toUtf8()
            + R"(", "insertion": [0, 0], "height": 1}]})");
    // The pieces are joined as they are: a blank at the end of one belongs to the text.
    QTest::newRow("blank at the end of a piece")
        << (R"({"entities": [{"type": "MTEXT", "text": ")" + QByteArray(249, 'a')
            + R"( b", "insertion": [0, 0], "height": 1}]})");
    // All vertices share the height 2.5 because an LWPOLYLINE is flat: the file has one elevation
    // for the whole polyline, not a z for each vertex.
    QTest::newRow("polyline above the ground")
        << QByteArray(R"({"entities": [{"type": "LWPOLYLINE", "vertices": [[0, 0, 2.5], [8, 0, 2.5], [8, 1, 2.5]]}]})");
    // A backslash that would start an escape is written as one, so the text is not decoded.
    QTest::newRow("escape look-alikes") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "\\U+0041 \\u+00e9 \\M+18140 \\U+", "insertion": [0, 0], "height": 1},
                          {"type": "MTEXT", "text": "\\U+0041\\P\\m+18140", "insertion": [0, 0], "height": 1}]})");
    // Blanks around a text are part of it.
    QTest::newRow("blanks around") << QByteArray(
        R"({"entities": [{"type": "TEXT", "text": "  M6 \t ", "insertion": [0, 0], "height": 1},
                          {"type": "MTEXT", "text": " x ", "insertion": [0, 0], "height": 1}]})");
    // Arcs of a polyline and the plane it lies in.
    QTest::newRow("bulges and elevation") << QByteArray(
        R"({"entities": [{"type": "LWPOLYLINE", "vertices": [[0, 0, 5], [10, 0, 5], [10, 10, 5]], "bulges": [0.5, -1],
                          "closed": true}, {"type": "LWPOLYLINE", "vertices": [[0, 0], [1, 0]], "bulges": [0, 0]}]})");
    // FFFFFFFFFFFF is the highest number of 12 digits, so the next free handle is 1000000000000,
    // beyond what 32 bits hold. The "1" tests the other end, where handles given to the file's own
    // objects could collide with it.
    QTest::newRow("handles long and short") << QByteArray(
        R"({"entities": [{"handle": "1", "type": "LINE", "start": [0, 0], "end": [1, 0]},
                          {"handle": "FFFFFFFFFFFF", "type": "CIRCLE", "center": [0, 0], "radius": 1}]})");
}

void TestDrawingDxf::savedAndOpenedAgain()
{
    QFETCH(QByteArray, json);
    DrawingFile original = readDrawingJson(json);
    // Only the rows built from EveryKind have this handle. It gets a layer and a colour of its
    // own, and the layer a negative colour, so that the loops below have something other than
    // defaults to compare.
    if (Entity* e = original.drawing.find(u"2A")) {
        e->layer = u"文字";
        e->color = 3;
        original.drawing.layers.push_back({u"文字", -5, 0});
    }

    const QByteArray written = writeDrawingDxf(original.drawing, original.variables);
    const DrawingFile reopened = readDrawingDxf(written);
    const QJsonObject expected = drawingJson(original.drawing, original.variables);
    const QJsonObject actual = drawingJson(reopened.drawing, reopened.variables);
    // On failure only the drawing as reopened is printed; the expected one is the row's own JSON.
    QVERIFY2(sameJson(expected["entities"], actual["entities"]), qPrintable(dump(actual)));
    QVERIFY(sameJson(expected["blocks"], actual["blocks"]));
    // Some programs put a byte order mark before the first group.
    QVERIFY(sameJson(drawingJson(readDrawingDxf("\xEF\xBB\xBF" + written).drawing)["entities"], actual["entities"]));
    QCOMPARE(actual["variables"]["DIMSCALE"], expected["variables"]["DIMSCALE"]);
    // Layer and colour are compared entity by entity on the model, by handle, for the entities of
    // model space.
    for (const std::u16string& handle : original.drawing.order()) {
        QCOMPARE(qtext::str(reopened.drawing.at(handle).layer), qtext::str(original.drawing.at(handle).layer));
        QCOMPARE(reopened.drawing.at(handle).color, original.drawing.at(handle).color);
    }
    for (const Layer& layer : original.drawing.layers) {
        // Looked up by name, since the reopened drawing may list further layers or another order.
        // The colour is compared with its sign, so a layer of -5 may not come back as 5.
        const auto found = std::find_if(reopened.drawing.layers.begin(), reopened.drawing.layers.end(),
                                        [&](const Layer& l) { return l.name == layer.name; });
        QVERIFY(found != reopened.drawing.layers.end());
        QCOMPARE(found->color, layer.color);
    }
    // New entities get handles above every handle of the file.
    QVERIFY(reopened.drawing.handleSeed() >= original.drawing.handleSeed());
}

void TestDrawingDxf::opensFilesOfAnotherProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("R12") << QStringList{"R12"};
    QTest::newRow("R2000, lower-case \\U+ escapes") << QStringList{"R2000"};
    QTest::newRow("R2000, Shift_JIS") << QStringList{"R2000", "cp932"};
    QTest::newRow("R2007, UTF-8") << QStringList{"R2007"};
    QTest::newRow("R2018, UTF-8") << QStringList{"R2018"};
}

void TestDrawingDxf::opensFilesOfAnotherProgram()
{
    QFETCH(QStringList, arguments);
    const QString path = dir_.filePath(QStringLiteral("peer-%1.dxf").arg(arguments.join(u'-')));
    // The script expects the version, then the path, then an optional encoding: "write", "R2000",
    // the path, "cp932". QFETCH made a local copy, so the row's own list stays as it is.
    arguments.insert(1, path);
    const QJsonObject written = peer(QStringList{QStringLiteral("write")} + arguments);
    QVERIFY(!written.isEmpty());

    // The peer's answer describes the drawing it wrote, so the server's reading is judged against
    // ezdxf's data and not against its own writer.
    DrawingFile file = openDrawingFile(path);
    const QString diff = differences(file.drawing, written);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));

    // A new entity takes a handle above the file's $HANDSEED and every handle in it.
    const QString seed =
        QString::fromLatin1(readAll(path)).section(QStringLiteral("$HANDSEED"), 1).section(u'\n', 2, 2);
    Entity added;
    added.text = u"new";
    const QString handle = qtext::str(file.drawing.add(added));
    // The seed was cut out as the third piece after the name $HANDSEED: the rest of that line, the
    // group code, the value. trimmed() removes a carriage return. $HANDSEED is the next free
    // handle, so the new entity may get exactly that one, hence >=.
    QVERIFY2(handleValue(handle) >= handleValue(seed.trimmed()), qPrintable(handle + u' ' + seed));
}

void TestDrawingDxf::savesFilesAnotherProgramReads_data()
{
    QTest::addColumn<QString>("version");
    // The rows come from the server's own list, so a version added there is tested here without
    // further change. The row is named for people; the column holds the code that goes into the
    // file.
    for (const dxf::Version& v : dxf::newDrawingVersions())
        QTest::newRow(v.name) << QString::fromLatin1(v.acadver);
}

// A new drawing in each version the server writes: another program reads every entity, layer
// and text style back.
void TestDrawingDxf::savesFilesAnotherProgramReads()
{
    QFETCH(QString, version);
    // The edits that follow give entities layers, a colour, a text style with a big font and arcs,
    // so that the peer has each of these to read back.
    DrawingFile file = readDrawingJson(EveryKind);
    file.drawing.at(u"2B").layer = u"注記";
    file.drawing.at(u"2B").color = 1;
    file.drawing.at(u"40").layer = u"PARTS";
    file.drawing.layers = {{u"注記", 5, 0}, {u"PARTS", 3, 0}};
    file.drawing.at(u"2C").style = u"漢字";
    file.drawing.textStyles = {{u"漢字", u"romans.shx", u"extfont2.shx"}};
    // One bulge for each of the three vertices. The last belongs to the segment back to the start,
    // which an open polyline does not have, so it is 0.
    file.drawing.at(u"42").bulges = {0.5, -0.25, 0};
    const QString path = dir_.filePath(QStringLiteral("ours-%1.dxf").arg(version));
    // The refusal has to name the entity type. QFAIL returns from the test, so a write that
    // succeeds cannot slip through to the lines after it. With the text erased, the rest of the
    // drawing goes through the same checks as for the other versions.
    if (version == u"AC1009") {
        // R12 has no multi-line texts.
        try {
            writeDrawingDxf(file.drawing, file.variables, version.toStdString());
            QFAIL("a multi-line text written in R12");
        } catch (const ordanex::cad::AutomationError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("MTEXT")), e.what());
        }
        file.drawing.erase(u"43");
    }
    QVERIFY(writeAll(path, writeDrawingDxf(file.drawing, file.variables, version.toStdString())));

    const QJsonObject read = peer({QStringLiteral("dump"), path});
    QVERIFY(!read.isEmpty());
    const QString diff = differences(file.drawing, read);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // The writer may use handles for its own tables and objects, so the file's seed can be above
    // the model's but not below it.
    QVERIFY(handleValue(read["handseed"].toString()) >= file.drawing.handleSeed());
    QCOMPARE(read["version"].toString(), version);
    // The arcs of the polyline too.
    const DrawingFile again = openDrawingFile(path);
    // Compared without a tolerance: 0.5 and -0.25 are exact both in binary and as decimals, so
    // nothing may be lost in the file.
    QCOMPARE(again.drawing.at(u"42").bulges, file.drawing.at(u"42").bulges);
}

// A new drawing is written group for group as before the writers of new drawings and of files
// saved back became one (tests/drawserver/files holds the drawing and the file written then).
void TestDrawingDxf::newDrawingKeepsItsGroups()
{
    const QString folder = QStringLiteral(ORDANEX_DRAWSERVER_TEST_FILES);
    const DrawingFile file = readDrawingJson(readAll(folder + QStringLiteral("/new-drawing.json")));
    // Compared line by line as text, so group order, padding and number format count too. Any
    // deliberate change in what the writer puts out needs a new reference file.
    const QString diff = firstDifference(writeDrawingDxf(file.drawing, file.variables),
                                         readAll(folder + QStringLiteral("/new-drawing-r2000.dxf")));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    // A version that new drawings are not written in must be refused, not quietly replaced by
    // another.
    QVERIFY_THROWS_EXCEPTION(ordanex::cad::AutomationError, writeDrawingDxf(file.drawing, file.variables, "AC1012"));
}

void TestDrawingDxf::writesHandlesThatResolve_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("styleName");
    // An empty style name leaves the text styles as the JSON gives them.
    QTest::newRow("Standard added") << QByteArray(EveryKind) << QString();
    // The dimension style refers to this one, whatever its letter case.
    QTest::newRow("standard of the file") << QByteArray(EveryKind) << QStringLiteral("standard");
    // The only entity already has the highest handle of 12 digits, so the objects the writer adds
    // need 13.
    QTest::newRow("handles of 13 digits")
        << QByteArray(R"({"entities": [{"handle": "FFFFFFFFFFFF", "type": "CIRCLE", "center": [0, 0], "radius": 1}]})")
        << QStringLiteral("STANDARD");
}

// Every handle the file refers to is one of its objects, the dimension style's text style one
// of its text styles, and $HANDSEED is above all of them.
void TestDrawingDxf::writesHandlesThatResolve()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, styleName);
    DrawingFile file = readDrawingJson(json);
    // Replaces the whole style table. The wanted style stands second, after one of another name,
    // and the rows spell it "standard" and "STANDARD".
    if (!styleName.isEmpty())
        file.drawing.textStyles = {{u"ROMAN", u"romans.shx", {}}, {qtext::u16(styleName), u"txt.shx", {}}};
    // A DXF file alternates lines of group code and value, so after the split the codes are at
    // even indexes and the values at odd ones.
    const QList<QByteArray> lines = writeDrawingDxf(file.drawing, file.variables).split('\n');
    // The map is sorted by number, so its last key is the highest handle in the file, which is
    // what the seed is measured against at the end.
    std::map<quint64, QByteArray> defined;                // the handle and its object's type
    std::vector<std::pair<quint64, QByteArray>> referred; // the handle and its referrer's type
    QByteArray type;
    quint64 seed = 0;
    // Steps by pairs. The condition i + 1 < size leaves out the empty piece after the last line
    // break.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        // Read as a handle whatever the group holds; it is used only for the codes below whose
        // value is one.
        const quint64 value = lines[i + 1].toULongLong(nullptr, 16);
        // The order of the branches matters. The value of $HANDSEED also has code 5, so it must be
        // caught before handles are collected, or the seed would count as an object and could
        // never be above all of them. Code 105 is the handle of a DIMSTYLE. A reference of 0 means
        // no object and is skipped, except in a DIMSTYLE, whose text style must exist.
        if (code == 0)
            type = lines[i + 1];
        else if (i >= 2 && lines[i - 1] == "$HANDSEED")
            seed = value;
        else if (code == 5 || code == 105)
            defined.emplace(value, type);
        else if ((code == 330 || code == 340 || code == 350 || code == 390) && (value != 0 || type == "DIMSTYLE"))
            referred.emplace_back(value, type);
    }
    QVERIFY(!defined.empty());
    // The references are checked after the whole file is read, because an object may be referred
    // to before it is defined.
    for (const auto& [handle, referrer] : referred) {
        const auto found = defined.find(handle);
        QVERIFY2(found != defined.end(), qPrintable(referrer + ' ' + QByteArray::number(handle, 16)));
        if (referrer == "DIMSTYLE")
            QCOMPARE(found->second, QByteArray("STYLE"));
    }
    // Strictly above: a seed equal to a used handle would give that handle out a second time.
    QVERIFY2(seed > defined.rbegin()->first, qPrintable(QString::number(seed, 16)));
}

void TestDrawingDxf::keepsWhatTheSessionDidNotChange_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("R12") << QStringList{"R12"};
    QTest::newRow("R2000") << QStringList{"R2000"};
    QTest::newRow("R2000, Shift_JIS") << QStringList{"R2000", "cp932"};
    QTest::newRow("R2007") << QStringList{"R2007"};
    QTest::newRow("R2018") << QStringList{"R2018"};
}

// A file with every kind its version holds, blocks with attributes, extended data and true
// colours: opened, edited as the tool edits, saved, and compared by ezdxf entity by entity with
// the same edits made to the input.
void TestDrawingDxf::keepsWhatTheSessionDidNotChange()
{
    QFETCH(QStringList, arguments);
    const QString input = dir_.filePath(QStringLiteral("sample-%1.dxf").arg(arguments.join(u'-')));
    const QString output = dir_.filePath(QStringLiteral("saved-%1.dxf").arg(arguments.join(u'-')));
    arguments.insert(1, input);
    // The script writes the sample and returns the handles of the entities to edit, under names
    // such as "text", "aligned" and "block", so the test does not depend on how ezdxf numbers
    // them.
    const QJsonObject handles = peer(QStringList{QStringLiteral("sample")} + arguments);
    QVERIFY(!handles.isEmpty());
    const auto handle = [&](const char* key) { return qtext::u16(handles[QLatin1String(key)].toString()); };

    DrawingFile file = openDrawingFile(input);
    // A reference, so the edits below go into the drawing that is saved.
    Drawing& d = file.drawing;
    // Kinds the model does not edit count in the extents: the arc far up, the hatch far down.
    const std::optional<Box> extents = d.extents();
    QVERIFY(extents && extents->max.y > 509.99 && extents->max.x > 508.6);
    // R12 has no hatches, so the lower bound is tested for the other versions only. The version is
    // still the first argument, as the path was inserted after it.
    QVERIFY(arguments[0] == u"R12" || extents->min.x <= -300);

    d.at(handle("text")).text = u"M8 ボルト";
    Entity& aligned = d.at(handle("aligned"));
    aligned.text = u"六角穴付き";
    // The first point of an aligned text depends on the width of its string, so it is worked out
    // again after the change. The expected "insert" below is taken from the result.
    text::place(aligned);
    d.at(handle("attribute")).text = u"12";
    Entity frame;
    frame.text = u"枠 1";
    frame.insertion = {1, 2, 0};
    frame.height = 2.5;
    const std::u16string added = d.add(frame);
    d.erase(handle("polyline"));
    // Moves by the difference of the two points, here 3 upwards, so the line is expected from (0,
    // 3) to (100, 3).
    d.move(handle("line"), {0, 0, 0}, {0, 3, 0});
    // Copied after the attribute was changed, so the copy's attribute also reads "12". Doing it
    // earlier would give the old text and break the expectation below.
    const Entity& copy = d.at(d.copy(handle("block")));
    saveDrawingFile(output, d, file.variables);

    const auto point = [](const Point& p) { return QJsonArray{p.x, p.y, p.z}; };
    // The edits described once more for the peer: changed fields by handle here, then the erased
    // and the added entities. What is not listed must be the same in both files.
    QJsonObject set;
    set[qtext::str(handle("text"))] = QJsonObject{{"text", "M8 ボルト"}};
    set[qtext::str(handle("aligned"))] = QJsonObject{{"text", "六角穴付き"}, {"insert", point(aligned.insertion)}};
    set[qtext::str(handle("attribute"))] = QJsonObject{{"text", "12"}};
    set[qtext::str(handle("line"))] = QJsonObject{{"start", QJsonArray{0, 3, 0}}, {"end", QJsonArray{100, 3, 0}}};
    // The copy of the block reference with its attribute.
    QJsonArray addedEntities{QJsonObject{{"handle", qtext::str(added)},
                                         {"type", "TEXT"},
                                         {"text", "枠 1"},
                                         {"insert", point(frame.insertion)},
                                         {"height", 2.5}},
                             QJsonObject{{"handle", qtext::str(copy.handle)},
                                         {"type", "INSERT"},
                                         {"name", "PART"},
                                         {"insert", point(copy.insertion)},
                                         {"rotation", 90.0}}};
    for (const std::u16string& a : copy.attributes)
        addedEntities.append(QJsonObject{{"handle", qtext::str(a)}, {"type", "ATTRIB"}, {"text", "12"}, {"tag", "NO"}});
    const QJsonObject edits{
        {"set", set}, {"erased", QJsonArray{qtext::str(handle("polyline"))}}, {"added", addedEntities}};
    // The script makes the described edits on the input with ezdxf and compares the outcome with
    // the output.
    const QJsonObject result = peer({QStringLiteral("compare"), input, output,
                                     QString::fromUtf8(QJsonDocument(edits).toJson(QJsonDocument::Compact))});
    QVERIFY(!result.isEmpty());
    // A missing list would count as empty too, so the check above, that the script answered at
    // all, has to come first. The second list holds what ezdxf's own audit of the saved file
    // finds.
    QVERIFY2(result["differences"].toArray().isEmpty(), qPrintable(dump(result)));
    QVERIFY2(result["audit"].toArray().isEmpty(), qPrintable(dump(result)));

    // Opened again and saved, unchanged, it is the same file byte for byte.
    const QByteArray saved = readAll(output);
    const DrawingFile again = readDrawingDxf(saved);
    // Compared as bytes, not as drawings, so order, spacing and records the model does not edit
    // must also come through a second save unchanged.
    QCOMPARE(writeDrawingDxf(again.drawing, again.variables), saved);
}

void TestDrawingDxf::refusesWhatTheFileCannotHold()
{
    const QString input = dir_.filePath(QStringLiteral("refused.dxf"));
    const QJsonObject handles = peer({QStringLiteral("sample"), QStringLiteral("R2000"), input});
    QVERIFY(!handles.isEmpty());
    DrawingFile file = openDrawingFile(input);
    // Beyond the 16 bits of a \U+ escape, which files before R2007 cannot hold.
    file.drawing.at(qtext::u16(handles["text"].toString())).text = u"𠮟る";
    // The save goes to the very file the drawing came from, so its bytes are taken first to show
    // that a refused save does not touch it.
    const QByteArray before = readAll(input);
    try {
        saveDrawingFile(input, file.drawing, file.variables);
        QFAIL("saved what the file cannot hold");
    } catch (const ordanex::cad::AutomationError& e) {
        // The message has to give the whole character, U+20B9F, and not the two halves D842 and
        // DF9F it has in a UTF-16 string.
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("U+20B9F")), e.what());
    }
    QCOMPARE(readAll(input), before);
}

// A drawing of another program saved as JSON: bulges, layers, colours, text styles and typed
// variables come back; what the model only draws is refused by name, the file left as it was.
void TestDrawingDxf::jsonFileKeepsWhatTheModelHolds()
{
    const QString input = dir_.filePath(QStringLiteral("tojson.dxf"));
    const QJsonObject handles = peer({QStringLiteral("sample"), QStringLiteral("R2000"), input});
    QVERIFY(!handles.isEmpty());
    DrawingFile file = openDrawingFile(input);
    const QString json = dir_.filePath(QStringLiteral("tojson.json"));
    // Gives the target some content, so that a save that fails halfway would be seen to have
    // changed it.
    QVERIFY(writeAll(json, "old"));
    try {
        saveDrawingFile(json, file.drawing, file.variables);
        QFAIL("saved arcs and hatches to JSON");
    } catch (const ordanex::cad::AutomationError& e) {
        // The message names the refused kind in Japanese; this word is "arc".
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("円弧")), e.what());
    }
    QCOMPARE(readAll(json), QByteArray("old"));

    // Without the shapes that are only drawn, what is left can be held in JSON, and the same save
    // must now succeed.
    file.drawing.shapes.clear();
    saveDrawingFile(json, file.drawing, file.variables);
    const DrawingFile again = openDrawingFile(json);
    // Written to JSON again, the reopened drawing must give the same text as the one it was saved
    // from, so whatever the format carries is covered without listing it.
    const QString diff = firstDifference(writeDrawingJson(again.drawing, again.variables),
                                         writeDrawingJson(file.drawing, file.variables));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    const Entity& frame = again.drawing.at(qtext::u16(handles["polyline"].toString()));
    QCOMPARE(frame.bulges, file.drawing.at(frame.handle).bulges);
    // A fixed value, because the comparison above would also hold if both drawings had lost the
    // bulges.
    QCOMPARE(frame.bulges.at(1), 0.5);
    QCOMPARE(again.variables, file.variables);
    QCOMPARE(again.drawing.layers.size(), file.drawing.layers.size());
    // JSON has a single number type, so a 16-bit integer can come back as a double. This makes
    // sure that the comparison above had such a variable to test.
    QVERIFY(std::any_of(again.variables.begin(), again.variables.end(),
                        [](const auto& v) { return v.second.type() == ordanex::cad::Variant::Type::Int16; }));
}

void TestDrawingDxf::damagedFileLeavesTheDrawing_data()
{
    // Each damaged content is this valid file with one spot changed, so the reason expected in the
    // message can only come from that spot.
    const QByteArray good = writeDrawingDxf(readDrawingJson(EveryKind).drawing, {});
    // Ends inside the entities section, 200 bytes past the start of its name, so the closing EOF
    // is gone.
    const QByteArray cut = good.left(good.indexOf("ENTITIES") + 200);
    QByteArray badNumber = good;
    // The code line " 10\n" is four bytes long, so + 4 is where its value begins.
    badNumber.replace(badNumber.indexOf(" 10\n") + 4, 3, "abc");
    QByteArray infinite = good;
    // Common number parsers accept "inf", so it has to be refused by a test of its own.
    infinite.replace(infinite.indexOf(" 20\n") + 4, 3, "inf");
    QByteArray badCode = good;
    badCode.replace(badCode.indexOf(" 10\n"), 3, "1x0");
    QByteArray hugeCount = good;
    // The closed polyline states four vertices. A count of two thousand million in a file this
    // small must be refused instead of being used to reserve memory.
    hugeCount.replace("\n 90\n4\n", "\n 90\n2000000000\n");
    QByteArray twice = good;
    twice.replace("\n  5\n41\n", "\n  5\n40\n");
    QByteArray strayAttribute = good;
    // The search starts at "ENTITIES" because the block also contains a LINE, which comes earlier
    // in the file. + 1 steps over the line break, so the inserted record begins on a line of its
    // own.
    strayAttribute.insert(strayAttribute.indexOf("\n  0\nLINE\n", strayAttribute.indexOf("ENTITIES")) + 1,
                          "  0\nATTRIB\n  8\n0\n  1\nx\n  2\nNO\n");

    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not DXF") << "json.dxf" << QByteArray(R"({"entities": []})") << "DXF ファイルではありません";
    QTest::newRow("empty") << "empty.dxf" << QByteArray() << "空";
    QTest::newRow("cut short") << "cut.dxf" << cut << "EOF がありません";
    QTest::newRow("number that is none") << "number.dxf" << badNumber << "数値ではありません";
    QTest::newRow("infinite coordinate") << "infinite.dxf" << infinite << "数値ではありません";
    QTest::newRow("group code that is none") << "code.dxf" << badCode << "整数ではありません";
    QTest::newRow("vertex count beyond the file") << "count.dxf" << hugeCount << "大きすぎます";
    QTest::newRow("handle twice") << "twice.dxf" << twice << "重複";
    QTest::newRow("attribute of no block reference") << "stray.dxf" << strayAttribute << "ブロック参照の外";
    // The length is given because the signature ends in a zero byte, at which a plain string
    // constructor would stop: 18 letters and blanks, then four control bytes, make 22.
    QTest::newRow("binary DXF") << "binary.dxf" << QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22) << "バイナリ";
    // An empty name means that no file is written, and the test uses a path where there is none.
    QTest::newRow("missing") << "" << QByteArray() << "開けません";
    QTest::newRow("unknown extension") << "drawing.dwg" << QByteArray("x") << "拡張子";
}

void TestDrawingDxf::damagedFileLeavesTheDrawing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = name.isEmpty() ? dir_.filePath(QStringLiteral("missing.dxf")) : dir_.filePath(name);
    if (!name.isEmpty())
        QVERIFY(writeAll(path, content));

    ScriptedInput input;
    Session session(input);
    // The session already holds a drawing, which a failed opening must leave in place; document()
    // is compared before and after.
    session.open(readDrawingJson(EveryKind), u"open.dxf");
    const auto before = session.document();
    try {
        openDrawing(session, path);
        QFAIL("a damaged file opened");
    } catch (const ordanex::cad::AutomationError& e) {
        const QString message = QString::fromUtf8(e.what());
        // The message needs both the file and the reason, since a user sees nothing else of the
        // failure.
        QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
    }
    QCOMPARE(session.document(), before);
}

void TestDrawingDxf::savesByExtensionReplacingTheFile()
{
    ScriptedInput input;
    Session session(input);
    // With no drawing open there is nothing to save, and that has to be an error, not an empty
    // file.
    QVERIFY_THROWS_EXCEPTION(ordanex::cad::AutomationError,
                             saveDrawing(session, dir_.filePath(QStringLiteral("none.dxf"))));
    session.open(readDrawingJson(EveryKind), u"every.json");

    // A folder of its own, because the listing below must show just the files saved here, with no
    // temporary or backup file left beside them.
    QTemporaryDir folder;
    // The upper-case extension checks that the format is chosen without regard to letter case.
    for (const QString& name : {QStringLiteral("a.DXF"), QStringLiteral("a.json")}) {
        const QString path = folder.filePath(name);
        QVERIFY(writeAll(path, "old"));
        saveDrawing(session, path);
        const DrawingFile saved = openDrawingFile(path);
        QVERIFY2(sameJson(drawingJson(saved.drawing)["entities"], drawingJson(session.document()->drawing)["entities"]),
                 qPrintable(name));
    }
    // Nothing left beside the files.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("a.DXF"), QStringLiteral("a.json")}));

    QVERIFY_THROWS_EXCEPTION(ordanex::cad::AutomationError,
                             saveDrawing(session, folder.filePath(QStringLiteral("a.txt"))));
    try {
        // The missing folders must not be created, and the message must give the path that failed.
        saveDrawing(session, folder.filePath(QStringLiteral("no/such/folder/a.dxf")));
        QFAIL("saved into a missing folder");
    } catch (const ordanex::cad::AutomationError& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("no/such/folder/a.dxf")));
    }
}

const QJsonArray& TestDrawingDxf::placementCases()
{
    // ezdxf writes the file and works out the cases on the first call; later calls use the stored
    // answer. If the script fails the array stays empty, and the next call runs it again.
    if (placementCases_.isEmpty())
        placementCases_ = peer({QStringLiteral("placements"), placementsPath()})["cases"].toArray();
    return placementCases_;
}

namespace {

// Makes the change of a placement case through the object model, as the tool makes it.
void changeText(Session& session, const QJsonObject& change)
{
    // Takes the way of a script in the tool: application, active document, object by handle,
    // property. So the property setters are tested and not just the model behind them.
    const auto document = session.application()->get(u"ActiveDocument").toObject();
    const auto text = document->call(u"HandleToObject", {qtext::u16(change["handle"].toString())}).toObject();
    // A case changes either a string or a number such as the height, and the type of the JSON
    // value decides which variant is set.
    const QJsonValue value = change["value"];
    text->put(qtext::u16(change["property"].toString()),
              value.isString() ? ordanex::cad::Variant(qtext::u16(value.toString())) : value.toDouble());
}

QString pointText(const Point& p)
{
    return QStringLiteral("(%1, %2, %3)").arg(p.x).arg(p.y).arg(p.z);
}

} // namespace

void TestDrawingDxf::mirroredRecordsKeepTheirEdits_data()
{
    QTest::addColumn<QString>("handle");
    QTest::addColumn<bool>("newString"); // else moved
    QTest::newRow("text moved") << "2A" << false;
    QTest::newRow("centred text with a longer string") << "2A" << true;
    QTest::newRow("circle moved") << "2B" << false;
    QTest::newRow("block reference moved") << "2C" << false;
    QTest::newRow("polyline moved") << "2D" << false;
}

// Records seen from below (extrusion 0, 0, -1) hold mirrored coordinates; an edited one reads
// back as edited, not mirrored a second time.
void TestDrawingDxf::mirroredRecordsKeepTheirEdits()
{
    QFETCH(QString, handle);
    QFETCH(bool, newString);
    // The extrusion direction (0, 0, -1). In DXF it turns the x axis round, so a stored x is the
    // negative of the drawing's x while y stays.
    const QByteArray below = "210\n0\n220\n0\n230\n-1\n";
    // The text is stored at x = -20, which is 20 in the drawing. Moved by (3, 4) it belongs at
    // (23, 9) and must be stored as -23, 9; writing 23 unmirrored would read back as -23.
    const QByteArray dxf = "0\nSECTION\n2\nENTITIES\n"
                           "0\nTEXT\n5\n2A\n8\n0\n10\n-20\n20\n5\n30\n0\n40\n2.5\n1\nAB\n50\n30\n72\n1\n"
                           "11\n-20\n21\n5\n31\n0\n"
        + below + "0\nCIRCLE\n5\n2B\n8\n0\n10\n-5\n20\n5\n30\n0\n40\n3\n" + below
        + "0\nINSERT\n5\n2C\n8\n0\n2\nP\n10\n-7\n20\n1\n30\n0\n41\n2\n50\n15\n" + below
        + "0\nLWPOLYLINE\n5\n2D\n8\n0\n90\n2\n70\n0\n10\n-1\n20\n0\n42\n0.5\n10\n-4\n20\n2\n" + below
        + "0\nENDSEC\n0\nEOF\n";
    DrawingFile file = readDrawingDxf(dxf);
    Drawing& d = file.drawing;
    if (newString) {
        Entity& text = d.at(qtext::u16(handle));
        text.text = u"ABCDEF";
        // The text is centred, so a longer string moves its first point to the left while the
        // alignment point stays.
        text::place(text);
    } else {
        d.move(qtext::u16(handle), {0, 0, 0}, {3, 4, 0});
    }

    const DrawingFile reopened = readDrawingDxf(writeDrawingDxf(d, file.variables));
    // All entities are compared, not just the edited one, so a mirrored record that was left alone
    // must also read back the same.
    const QJsonValue expected = drawingJson(d)["entities"], actual = drawingJson(reopened.drawing)["entities"];
    QVERIFY2(sameJson(expected, actual), qPrintable(dump(QJsonObject{{"read", actual}, {"edited", expected}})));
}

void TestDrawingDxf::keepsChangedTextsInPlace_data()
{
    QTest::addColumn<QJsonObject>("change");
    // Besides testing that there are cases, this call makes ezdxf write the file that the test
    // opens.
    QVERIFY(!placementCases().isEmpty());
    // The whole case is the row's data: handle, property and new value, and the two points
    // expected afterwards.
    for (const QJsonValue& c : placementCases())
        QTest::newRow(qPrintable(c["name"].toString())) << c.toObject();
}

// A changed string, height or width factor keeps a text where a CAD keeps it: left-aligned by its
// first point, fitted by both, every other by its alignment point, the first point following.
void TestDrawingDxf::keepsChangedTextsInPlace()
{
    QFETCH(QJsonObject, change);
    ScriptedInput input;
    Session session(input);
    // Opened anew for each row, so one change cannot influence the next.
    openDrawing(session, placementsPath());
    changeText(session, change);

    const auto document = session.application()->get(u"ActiveDocument").toObject();
    const auto text = document->call(u"HandleToObject", {qtext::u16(change["handle"].toString())}).toObject();
    const Point first = text->get(u"InsertionPoint").toPoint();
    const Point second = text->get(u"TextAlignmentPoint").toPoint();
    // The expected points come from ezdxf's text layout, not from the server's own calculation.
    QVERIFY2(samePoint(change["first"], first), qPrintable(pointText(first)));
    QVERIFY2(samePoint(change["second"], second), qPrintable(pointText(second)));
}

// The same changes all made, saved and read back by ezdxf.
void TestDrawingDxf::savesChangedTextsInPlace()
{
    ScriptedInput input;
    Session session(input);
    openDrawing(session, placementsPath());
    // All changes are made in one session and saved together, so a change that disturbed the text
    // of another case would show here.
    for (const QJsonValue& change : placementCases())
        changeText(session, change.toObject());
    const QString saved = dir_.filePath(QStringLiteral("placements-changed.dxf"));
    saveDrawing(session, saved);

    // Attributes are nested under their block reference in the peer's answer. They are entered by
    // handle beside the other entities, because a case may change an attribute.
    std::map<QString, QJsonObject> read;
    for (const QJsonValue& e : peer({QStringLiteral("dump"), saved})["entities"].toArray()) {
        read[e["handle"].toString()] = e.toObject();
        for (const QJsonValue& a : e["attributes"].toArray())
            read[a["handle"].toString()] = a.toObject();
    }
    QVERIFY(!placementCases().isEmpty());
    for (const QJsonValue& change : placementCases()) {
        // operator[] gives an empty object for a handle the peer did not report; the comparison
        // then fails with the case's name instead of ending the program.
        const QJsonObject& e = read[change["handle"].toString()];
        const QString what = change["name"].toString() + u' ' + dump(e);
        QVERIFY2(sameJson(e["insertion"], change["first"]), qPrintable(what));
        // Where the code is 0 the second point is not compared; only the first one has to be in
        // place.
        QVERIFY2(change["code"].toInt() == 0 || sameJson(e["alignmentPoint"], change["second"]), qPrintable(what));
    }
}

void TestDrawingDxf::splinesOfTooHighDegree_data()
{
    // Degree 5 over two control points, the knots of a damaged file: falling, so that the span
    // they give is not empty.
    const QByteArray spline = "71\n5\n72\n8\n73\n2\n40\n7\n40\n6\n40\n5\n40\n4\n40\n3\n40\n2\n40\n1\n40\n0\n"
                              "10\n0\n20\n0\n10\n10\n20\n5\n";
    // The counts agree with each other, as degree 5 and two control points call for 5 + 2 + 1 = 8
    // knots. But a curve of degree 5 needs at least six control points, so evaluating it in the
    // usual way would reach for points that are not there.
    QTest::addColumn<QByteArray>("entity");
    QTest::newRow("spline") << "0\nSPLINE\n5\n3A\n8\n0\n70\n8\n" + spline;
    // The boundary has two edges: a line from (10, 5) back to (0, 0), then the spline. A hatch
    // states degree and counts under other codes, so only the knots and control points are taken
    // from the string above, starting at its first group 40.
    QTest::newRow("spline edge of a hatch")
        << "0\nHATCH\n5\n3A\n8\n0\n2\nSOLID\n70\n1\n91\n1\n92\n0\n93\n2\n"
           "72\n1\n10\n10\n20\n5\n11\n0\n21\n0\n72\n4\n94\n5\n73\n0\n74\n0\n95\n8\n96\n2\n"
            + spline.mid(spline.indexOf("40\n")) + "97\n0\n75\n0\n76\n1\n98\n0\n";
}

// Drawn through their control points, as a straight line here, and never past them.
void TestDrawingDxf::splinesOfTooHighDegree()
{
    QFETCH(QByteArray, entity);
    const DrawingFile file = readDrawingDxf("0\nSECTION\n2\nENTITIES\n" + entity + "0\nENDSEC\n0\nEOF\n");
    // Neither kind can be edited in the model, so each arrives as one shape to be drawn.
    QCOMPARE(file.drawing.shapes.size(), 1u);
    const Shape& shape = file.drawing.shapes.front();
    QVERIFY(!shape.paths.empty());
    // The control points (0, 0) and (10, 5) lie on y = x / 2, and so does the line edge of the
    // hatch. One test therefore serves both rows, and the range of x catches a curve that runs on
    // beyond an end.
    for (const Point& p : shape.paths.front())
        QVERIFY2(std::abs(p.y - p.x / 2) < 1e-9 && p.x >= 0 && p.x <= 10, qPrintable(pointText(p)));
}

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestDrawingDxf)
#include "tst_drawingdxf.moc"
