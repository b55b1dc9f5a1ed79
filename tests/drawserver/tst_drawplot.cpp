// The drawing server draws as an independent renderer does: drawings made with ezdxf, plotted by
// the server and by ezdxf's drawing add-on, agree in their ink. And the pieces of that drawing.
#include "DrawingDxf.h"
#include "DrawingJson.h"
#include "QtStrings.h"
#include "window/DrawingScene.h"
#include "window/PixelLines.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace drawserver;
using namespace drawserver::window;
using namespace Qt::StringLiterals;

namespace {

// Both pictures' ink is cropped and scaled to this many pixels a side.
constexpr int Side = 200;
// A pixel of ink may lie this far from the other picture's ink: fonts differ in their shapes and
// the two renderers round differently.
constexpr int Tolerance = 3;
// The share of ink that must find ink of the other picture within the tolerance, both ways
// round. Pictures of the same drawing score 0.9 and more; another drawing scores under 0.3 (the
// control rows), so 0.8 leaves room for the renderers' differences and none for a drawing that
// is not the same.
constexpr double Agreement = 0.8;
// The add-on finds no Japanese face here and draws a box for each character: a box against a
// glyph at the same place and size agrees at about 0.66, still far above another drawing.
constexpr double AgreementJapanese = 0.6;

// Ink: a pixel clearly apart from the white background, cropped to the ink's box and scaled to
// Side × Side, a pixel inked when any pixel it stands for is; empty when there is none.
QImage inkOf(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const auto isInk = [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return std::min({qRed(c), qGreen(c), qBlue(c)}) < 200;
    };
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (isInk(x, y))
                box = box.united(QRect(x, y, 1, 1));
    if (box.isEmpty())
        return {};
    QImage ink(Side, Side, QImage::Format_Grayscale8);
    ink.fill(255);
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x)
            if (isInk(box.x() + x, box.y() + y))
                ink.setPixel(x * Side / box.width(), y * Side / box.height(), 0);
    return ink;
}

bool inked(const QImage& ink, int x, int y)
{
    return qGray(ink.pixel(x, y)) < 128;
}

// The share of a's ink with ink of b within the tolerance.
double covered(const QImage& a, const QImage& b)
{
    int ink = 0, near = 0;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            if (!inked(a, x, y))
                continue;
            ++ink;
            bool found = false;
            for (int dy = -Tolerance; dy <= Tolerance && !found; ++dy)
                for (int dx = -Tolerance; dx <= Tolerance && !found; ++dx) {
                    const int u = x + dx, v = y + dy;
                    found = u >= 0 && v >= 0 && u < Side && v < Side && inked(b, u, v);
                }
            near += found ? 1 : 0;
        }
    return ink ? double(near) / ink : 0;
}

// Both ways round, so that neither missing ink nor extra ink passes.
double agreement(const QImage& ours, const QImage& theirs)
{
    const QImage a = inkOf(ours), b = inkOf(theirs);
    if (a.isNull() || b.isNull())
        return 0;
    return std::min(covered(a, b), covered(b, a));
}

// The pixels of `a` in `colour` that have no pixel of that colour in `b` within one pixel: the
// painter and the pixel lines may round a line's ends and steps differently, no more.
int strayPixels(const QImage& a, const QImage& b, QRgb colour)
{
    int stray = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != colour)
                continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx)
                    found = b.valid(x + dx, y + dy) && b.pixel(x + dx, y + dy) == colour;
            stray += found ? 0 : 1;
        }
    return stray;
}

} // namespace

class TestDrawPlot : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Our plot of a case's drawing; empty on failure.
    QImage plotted(const QString& name, const QStringList& extra = {})
    {
        QProcess server;
        const QString out = path(name + u".ours.png"_s);
        server.start(QStringLiteral(ORDANEX_DRAWSERVER_PATH),
                     QStringList{u"--plot"_s, out, u"--size"_s, u"800x600"_s, u"--drawing"_s, path(name + u".dxf"_s)}
                         + extra);
        if (!server.waitForFinished(60000) || server.exitCode() != 0) {
            qWarning() << server.readAllStandardError();
            return {};
        }
        return QImage(out);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QStringLiteral(ORDANEX_EZDXF_PYTHON)[0] != u'\0', "no python3 with ezdxf");
        QProcess cases;
        cases.start(QStringLiteral(ORDANEX_EZDXF_PYTHON), {QStringLiteral(ORDANEX_PLOT_CASES), dir_.path()});
        QVERIFY(cases.waitForFinished(300000));
        QVERIFY2(cases.exitCode() == 0, cases.readAllStandardError().constData());
    }

    void agreesWithIndependentRenderer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("least");
        // The add-on leaves out points' $PDMODE figures, so points are not compared here.
        for (const char* name : {"blocks", "text_alignments", "mtext", "special_codes", "mirrored", "hatches", "fills",
                                 "dimensions", "colours_linetypes"})
            QTest::newRow(name) << QString::fromLatin1(name) << Agreement;
        QTest::newRow("japanese_sjis") << u"japanese_sjis"_s << AgreementJapanese;
        QTest::newRow("japanese_utf8") << u"japanese_utf8"_s << AgreementJapanese;
    }

    void agreesWithIndependentRenderer()
    {
        QFETCH(QString, name);
        QFETCH(double, least);
        const QImage ours = plotted(name);
        QVERIFY(!ours.isNull());
        const QImage theirs(path(name + u".png"_s));
        QVERIFY(!theirs.isNull());
        const double score = agreement(ours, theirs);
        QVERIFY2(score >= least,
                 qPrintable(u"agreement %1 below %2 (pictures in %3)"_s.arg(score).arg(least).arg(dir_.path())));
    }

    // $PDMODE 35 is a circle with a cross, $PDSIZE 4 its size: around each point of the
    // drawing (a frame 100 × 20 fitted to 800 × 600 with a margin of 2 %: 7.68 pixels a unit).
    void pointsFollowTheirMode()
    {
        const QImage ours = plotted(u"points"_s);
        QVERIFY(!ours.isNull());
        const auto inkNear = [&](QPointF at) {
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (qGray(ours.pixel(int(at.x()) + dx, int(at.y()) + dy)) < 128)
                        return true;
            return false;
        };
        constexpr double Scale = 7.68;
        for (int i = 0; i < 5; ++i) {
            const QPointF centre(400 + (10 + 20 * i - 50) * Scale, 300);
            QVERIFY(inkNear(centre + QPointF(0, -2 * Scale)));              // the circle's top
            QVERIFY(inkNear(centre + QPointF(Scale, Scale)));               // the cross
            QVERIFY(!inkNear(centre + QPointF(-1.2 * Scale, 0.3 * Scale))); // inside, off the cross
        }
    }

    // The measure tells drawings apart: another drawing's picture falls below the agreement.
    void controlOtherDrawingsDisagree_data()
    {
        QTest::addColumn<QString>("ours");
        QTest::addColumn<QString>("theirs");
        QTest::newRow("blocks against mirrored") << u"blocks"_s << u"mirrored"_s;
        QTest::newRow("text alignments against mtext") << u"text_alignments"_s << u"mtext"_s;
        QTest::newRow("hatches against fills") << u"hatches"_s << u"fills"_s;
    }

    void controlOtherDrawingsDisagree()
    {
        QFETCH(QString, ours);
        QFETCH(QString, theirs);
        const QImage mine = plotted(ours);
        QVERIFY(!mine.isNull());
        const double score = agreement(mine, QImage(path(theirs + u".png"_s)));
        QVERIFY2(score < Agreement, qPrintable(u"agreement %1"_s.arg(score)));
    }

    void plotsPdfAndDarkBackground()
    {
        QProcess server;
        const QString pdf = path(u"blocks.pdf"_s);
        server.start(QStringLiteral(ORDANEX_DRAWSERVER_PATH),
                     {u"--plot"_s, pdf, u"--background"_s, u"dark"_s, u"--drawing"_s, path(u"blocks.dxf"_s)});
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitCode(), 0);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");
        const QImage dark = plotted(u"blocks"_s, {u"--background"_s, u"dark"_s});
        QVERIFY(!dark.isNull());
        QCOMPARE(QColor(dark.pixel(0, 0)), QColor(0x1f, 0x23, 0x28));
    }

    void plotRefusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no drawing") << QStringList{u"--plot"_s, u"x.png"_s} << u"--drawing"_s;
        QTest::newRow("bad size") << QStringList{u"--plot"_s, u"x.png"_s,     u"--size"_s,
                                                 u"0x10"_s,   u"--drawing"_s, u"blocks.dxf"_s}
                                  << u"size"_s;
        QTest::newRow("bad background") << QStringList{u"--plot"_s, u"x.png"_s,     u"--background"_s,
                                                       u"grey"_s,   u"--drawing"_s, u"blocks.dxf"_s}
                                        << u"background"_s;
        QTest::newRow("other format") << QStringList{u"--plot"_s, u"x.svg"_s, u"--drawing"_s, u"blocks.dxf"_s}
                                      << u"PNG"_s;
    }

    void plotRefusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess server;
        server.setWorkingDirectory(dir_.path());
        server.start(QStringLiteral(ORDANEX_DRAWSERVER_PATH), arguments);
        QVERIFY(server.waitForFinished(60000));
        QCOMPARE(server.exitCode(), 1);
        QVERIFY(QString::fromUtf8(server.readAllStandardError()).contains(message));
    }

    // Without a display: help prints, a plot draws.
    void worksWithoutDisplay()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        env.remove(u"QT_QPA_PLATFORM"_s);
        QProcess help;
        help.setProcessEnvironment(env);
        help.start(QStringLiteral(ORDANEX_DRAWSERVER_PATH), {u"--help"_s});
        QVERIFY(help.waitForFinished(60000));
        QCOMPARE(help.exitCode(), 0);
        QVERIFY(help.readAllStandardOutput().contains("--plot"));
        QProcess plot;
        plot.setProcessEnvironment(env);
        plot.start(QStringLiteral(ORDANEX_DRAWSERVER_PATH),
                   {u"--plot"_s, path(u"nodisplay.png"_s), u"--drawing"_s, path(u"japanese_utf8.dxf"_s)});
        QVERIFY(plot.waitForFinished(60000));
        QCOMPARE(plot.exitCode(), 0);
        QVERIFY(!QImage(path(u"nodisplay.png"_s)).isNull());
    }

    // Saving a drawing read from a file keeps what is only drawn: hatches, splines, dimensions.
    void savingKeepsDrawnShapes()
    {
        QFile file(path(u"dimensions.dxf"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        DrawingFile read = readDrawingDxf(file.readAll());
        Entity text;
        text.text = u"ADDED";
        read.drawing.add(text);
        const DrawingFile again = readDrawingDxf(writeDrawingDxf(read.drawing, read.variables));
        QCOMPARE(again.drawing.shapes.size(), read.drawing.shapes.size());
        QVERIFY(again.drawing.blockShapes && read.drawing.blockShapes);
        QCOMPARE(again.drawing.blockShapes->size(), read.drawing.blockShapes->size());
        QCOMPARE(again.drawing.order().size(), read.drawing.order().size());
    }

    // Lines and dots set straight into pixels land where the painter puts them with a thin pen
    // and no smoothing, inside the clip only, through the device's pixel ratio.
    void pixelLinesMatchThePainter_data()
    {
        QTest::addColumn<QList<QLineF>>("lines");
        QTest::addColumn<QRect>("clip");
        QTest::addColumn<double>("ratio");
        const QRect all(0, 0, 64, 48);
        QTest::newRow("level, upright, both ways")
            << QList<QLineF>{{2.5, 3.5, 60.2, 3.5}, {60.2, 8.5, 2.5, 8.5}, {5.5, 2, 5.5, 45}, {9.5, 45, 9.5, 2}} << all
            << 1.0;
        QTest::newRow("shallow and steep slopes")
            << QList<QLineF>{{1, 1, 62, 20}, {62, 25, 1, 40}, {30, 1, 40, 46}, {50, 46, 44, 1}, {3, 44, 60, 5}} << all
            << 1.0;
        QTest::newRow("short lines and a dot")
            << QList<QLineF>{{10.2, 10.2, 11.8, 10.9}, {20, 20, 20.4, 23}, {30.5, 30.5, 30.5, 30.5}} << all << 1.0;
        QTest::newRow("crossing the edges")
            << QList<QLineF>{{-20, 10, 80, 30}, {30, -50, 35, 100}, {-5, -5, 70, 60}} << all << 1.0;
        QTest::newRow("far outside and huge")
            << QList<QLineF>{{-100, -100, -50, 200}, {1e9, 5, -1e9, 7}, {70, 0, 90, 40}} << all << 1.0;
        QTest::newRow("a smaller clip") << QList<QLineF>{{0, 24, 64, 24}, {32, 0, 32, 48}, {0, 0, 64, 48}}
                                        << QRect(10, 8, 30, 20) << 1.0;
        QTest::newRow("pixel ratio 2") << QList<QLineF>{{1, 1, 30, 20}, {5, 22, 5, 2}, {2, 12, 30, 12}}
                                       << QRect(0, 0, 32, 24) << 2.0;
    }

    void pixelLinesMatchThePainter()
    {
        QFETCH(QList<QLineF>, lines);
        QFETCH(QRect, clip);
        QFETCH(double, ratio);
        const QRgb ink = qRgb(250, 40, 10), background = qRgb(0, 0, 0);
        QImage painted(64, 48, QImage::Format_RGB32), set(painted);
        painted.setDevicePixelRatio(ratio);
        set.setDevicePixelRatio(ratio);
        painted.fill(background);
        set.fill(background);
        const QList<QPointF> dots{{3.5, 40.2}, {12, 12}, {-1, 5}, {31.9, 23.9}};
        {
            QPainter p(&painted);
            p.setClipRect(clip);
            p.setPen(QPen(QColor(ink), 0));
            p.drawLines(lines);
            p.drawPoints(dots.data(), int(dots.size()));
        }
        {
            QPainter p(&set);
            p.setClipRect(clip);
            PixelLines pixels(set, p.deviceTransform().mapRect(QRectF(clip)).toAlignedRect(), p.deviceTransform());
            pixels.lines(ink, lines);
            pixels.dots(ink, dots);
        }
        QVERIFY(PixelLines::takes(set));
        QCOMPARE(strayPixels(set, painted, ink), 0);
        QCOMPARE(strayPixels(painted, set, ink), 0);
    }

    // A view crowded with thin lines of two colours and a large text: its picture with the lines
    // set straight into the pixels is the one the painter draws, the lines over the text.
    void aCrowdedViewPaintsAsThePainterDoes()
    {
        QJsonArray entities;
        for (int i = 0; i < 6000; ++i) {
            const double x = i % 80 * 5, y = i / 80 * 4;
            entities.append(QJsonObject{{u"type"_s, u"LINE"_s},
                                        {u"color"_s, i % 3 == 0 ? 1 : 3},
                                        {u"start"_s, QJsonArray{x, y}},
                                        {u"end"_s, QJsonArray{x + 4, y + (i % 7) * 0.5}}});
        }
        entities.append(QJsonObject{{u"type"_s, u"TEXT"_s},
                                    {u"color"_s, 5},
                                    {u"text"_s, u"WM"_s},
                                    {u"insertion"_s, QJsonArray{100, 100}},
                                    {u"height"_s, 60}});
        Document document(1, u"crowd", readDrawingJson(QJsonDocument(QJsonObject{{u"entities"_s, entities}}).toJson()));
        const DrawingScene scene(document);
        const QRectF device(0, 0, 640, 480);
        const QTransform toDevice = DrawingScene::fit(scene.extents(), device, 0.02);
        const QRectF visible = toDevice.inverted().mapRect(device);
        const SceneStyle style;
        QImage direct(device.size().toSize(), QImage::Format_RGB32), painted(direct);
        scene.render(direct, toDevice, visible, style);
        painted.fill(style.background);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            scene.paint(p, toDevice, visible, style);
        }
        for (const QRgb colour : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}) {
            QCOMPARE(strayPixels(direct, painted, colour), 0);
            QCOMPARE(strayPixels(painted, direct, colour), 0);
        }
    }

    void cadStrings_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("underlineFrom");
        QTest::addColumn<int>("underlineTo");
        QTest::newRow("diameter degree plus-minus") << u"%%c10 %%d %%P1"_s << u"⌀10 ° ±1"_s << -1 << -1;
        QTest::newRow("percent") << u"50%%%"_s << u"50%"_s << -1 << -1;
        QTest::newRow("underline") << u"A%%uBC%%uD"_s << u"ABCD"_s << 1 << 3;
        QTest::newRow("underline to the end") << u"%%uAB"_s << u"AB"_s << 0 << 2;
        QTest::newRow("by code") << u"%%065"_s << u"A"_s << -1 << -1;
        QTest::newRow("single percent stays") << u"5% %%"_s << u"5% %%"_s << -1 << -1;
    }

    void cadStrings()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QFETCH(int, underlineFrom);
        QFETCH(int, underlineTo);
        const CadString s = cadString(qtext::view(raw));
        QCOMPARE(s.text, shown);
        if (underlineFrom < 0) {
            QVERIFY(s.underlined.empty());
        } else {
            QCOMPARE(s.underlined.size(), std::size_t(1));
            QCOMPARE(s.underlined.front(), std::make_pair(underlineFrom, underlineTo));
        }
    }

    void mtextCodes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("paragraphs") << u"A\\PB\nC"_s << QStringList{u"A"_s, u"B"_s, u"C"_s};
        QTest::newRow("font and braces") << u"{\\fArial|b1|i0;Bold} x"_s << QStringList{u"Bold x"_s};
        QTest::newRow("height colour width") << u"\\H2.5x;\\C1;\\W0.8;T"_s << QStringList{u"T"_s};
        QTest::newRow("stack") << u"\\S14/2;mm \\S1^2;"_s << QStringList{u"14/2mm 1/2"_s};
        QTest::newRow("blank and escapes") << u"12\\~mm \\\\ \\{x\\}"_s << QStringList{u"12 mm \\ {x}"_s};
        QTest::newRow("underline codes") << u"\\LUnder\\l %%c5"_s << QStringList{u"Under ⌀5"_s};
        QTest::newRow("japanese") << u"部品\\P数量"_s << QStringList{u"部品"_s, u"数量"_s};
    }

    void mtextCodes()
    {
        QFETCH(QString, raw);
        QFETCH(QStringList, lines);
        const auto got = mtextParagraphs(qtext::view(raw));
        QCOMPARE(QStringList(got.begin(), got.end()), lines);
    }

    void indexColours_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << 1 << QColor(255, 0, 0);
        QTest::newRow("blue") << 5 << QColor(0, 0, 255);
        QTest::newRow("foreground") << 7 << QColor(Qt::black);
        QTest::newRow("grey") << 8 << QColor(128, 128, 128);
        QTest::newRow("orange") << 30 << QColor(255, 127, 0);
        QTest::newRow("pale red") << 11 << QColor(255, 127, 127);
        QTest::newRow("dark grey") << 250 << QColor(51, 51, 51);
    }

    void indexColours()
    {
        QFETCH(int, index);
        QFETCH(QColor, colour);
        const QColor got = indexColour(index, Qt::black);
        QVERIFY2(std::abs(got.red() - colour.red()) <= 1 && std::abs(got.green() - colour.green()) <= 1
                     && std::abs(got.blue() - colour.blue()) <= 1,
                 qPrintable(got.name()));
    }
};

QTEST_MAIN(TestDrawPlot)
#include "tst_drawplot.moc"
