#include "editor/LineModel.h"

#include <QTest>

using namespace ordanex;

namespace ordanex {
inline char* toString(const LinePos& p)
{
    return QTest::toString(QStringLiteral("(%1,%2)").arg(p.x).arg(p.y));
}
} // namespace ordanex

class TestLineModel : public QObject {
    Q_OBJECT

private slots:
    void replace_data();
    void replace();
    void undoAndRedoRestoreTextAndSelection();
    void wholeTextReplacementSharesTheLines();
    void offsetsRoundTrip();
};

void TestLineModel::replace_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<LinePos>("from");
    QTest::addColumn<LinePos>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<LinePos>("end");

    QTest::newRow("insert inside a line")
        << QStringList{"ad"} << LinePos{0, 1} << LinePos{0, 1} << "bc" << QStringList{"abcd"} << LinePos{0, 3};
    QTest::newRow("every kind of line break")
        << QStringList{"ab"} << LinePos{0, 1} << LinePos{0, 1} << QStringLiteral("1\r\n2\r3\n4\u2029")
        << QStringList{"a1", "2", "3", "4", "b"} << LinePos{4, 0};
    QTest::newRow("remove across lines") << QStringList{"abc", "def", "ghi"} << LinePos{0, 1} << LinePos{2, 2}
                                         << QString() << QStringList{"ai"} << LinePos{0, 1};
    QTest::newRow("ends given backwards and beyond the text")
        << QStringList{"abc", "de"} << LinePos{9, 9} << LinePos{0, 2} << "X" << QStringList{"abX"} << LinePos{0, 3};
}

void TestLineModel::replace()
{
    QFETCH(QStringList, lines);
    QFETCH(LinePos, from);
    QFETCH(LinePos, to);
    QFETCH(QString, text);
    QFETCH(QStringList, result);
    QFETCH(LinePos, end);
    LineModel model;
    model.resetLines(lines);
    QCOMPARE(model.replace(from, to, text, {}), end);
    QCOMPARE(model.lines(), result);
    model.undo();
    QCOMPARE(model.lines(), lines);
}

void TestLineModel::undoAndRedoRestoreTextAndSelection()
{
    LineModel model;
    model.resetLines({"abc"});
    const LineModel::Selection typedAt{{0, 3}, {0, 3}};
    model.replace({0, 3}, {0, 3}, u"d", typedAt, true);
    model.replace({0, 4}, {0, 4}, u"e", {{0, 4}, {0, 4}}, true);
    model.beginGroup();
    model.replace({0, 0}, {0, 1}, QString(), {{0, 0}, {0, 1}});
    model.replace({0, 0}, {0, 0}, u"X\nY", {});
    model.endGroup();
    QCOMPARE(model.lines(), (QStringList{"X", "Ybcde"}));

    model.undo(); // the group at once
    QCOMPARE(model.lines(), QStringList{"abcde"});
    const LineModel::Selection s = model.undo(); // the typing at once
    QCOMPARE(model.lines(), QStringList{"abc"});
    QCOMPARE(s.caret, (LinePos{0, 3}));
    QVERIFY(!model.canUndo());
    model.redo();
    QCOMPARE(model.lines(), QStringList{"abcde"});
    model.redo();
    QCOMPARE(model.lines(), (QStringList{"X", "Ybcde"}));
    QVERIFY(!model.canRedo());
}

void TestLineModel::wholeTextReplacementSharesTheLines()
{
    LineModel model;
    const QStringList lines(1000, QStringLiteral("same"));
    const quint64 before = model.revision();
    model.setLines(lines, {});
    QVERIFY(model.revision() != before);
    // No line is copied: the model holds the very list it was given.
    QVERIFY(model.lines().constData() == lines.constData());
    model.setLines({}, {});
    QVERIFY(model.isEmpty());
    model.undo();
    QCOMPARE(model.count(), 1000);
    QCOMPARE(model.longestLine(), 4);
}

void TestLineModel::offsetsRoundTrip()
{
    LineModel model;
    model.resetLines({"ab", "", "cde"});
    QCOMPARE(model.characterCount(), 7);
    const QList<std::pair<qsizetype, LinePos>> places{{0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {4, {2, 0}}, {7, {2, 3}}};
    for (const auto& [offset, pos] : places) {
        QCOMPARE(model.posOf(offset), pos);
        QCOMPARE(model.offsetOf(pos), offset);
    }
    QCOMPARE(model.posOf(99), (LinePos{2, 3}));
    QCOMPARE(model.text({0, 1}, {2, 1}), QStringLiteral("b\n\nc"));
}

QTEST_APPLESS_MAIN(TestLineModel)
#include "tst_linemodel.moc"
