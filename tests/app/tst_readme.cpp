// The README's quoted names are what the operator finds: the captions of the main window (in
// either mode of the parts list), the texts of the sample drawing and the cells of the sample
// parts lists. A caption renamed in the window and not in the README fails here.
#include "FakeDispatch.h"
#include "FakeWindowSystem.h"

#include "app/ORDANEXUnit.h"
#include "cad/MessageFilter.h"
#include "common/TextFile.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace ordanex;
using namespace Qt::StringLiterals;

namespace {

// The source tree's path is compiled in, so the README and the samples are read from the sources
// and not from the test's working directory.
const QString SourceDir = QStringLiteral(ORDANEX_SOURCE_DIR);

QString readUtf8(const QString& path)
{
    return QString::fromUtf8(readWholeFile(path));
}

// Every caption, label, tab title and placeholder the window shows, in cell and row-select mode.
QSet<QString> windowTexts()
{
    QTemporaryDir folder;
    fake::FakeApplicationLocator locator;
    fake::FakeWindowSystem windows;
    // Constructing the form registers a message filter for the whole process. The guard is
    // declared before the form, so it runs after the form is destroyed and takes the filter away
    // last.
    const auto noFilterLeft = qScopeGuard([] { cad::registerMessageFilter(nullptr); });
    TForm88 form(AppFolder{folder.path(), u"ordanex"_s}, CadServices{locator, windows});
    QSet<QString> texts;
    auto collect = [&] {
        // Button and label texts are trimmed here; the texts collected below are taken as they
        // stand.
        for (const QAbstractButton* b : form.findChildren<QAbstractButton*>())
            texts << b->text().trimmed();
        for (const QLabel* l : form.findChildren<QLabel*>())
            texts << l->text().trimmed();
        for (const QLineEdit* e : form.findChildren<QLineEdit*>())
            texts << e->placeholderText();
        for (const QGroupBox* g : form.findChildren<QGroupBox*>())
            texts << g->title();
        for (const QTabWidget* t : form.findChildren<QTabWidget*>())
            for (int i = 0; i < t->count(); ++i)
                texts << t->tabText(i);
    };
    auto* rowSelect = form.findChild<QCheckBox*>(u"CheckBox3"_s);
    // Both passes add to one set, so a caption that changes with the mode is found under either
    // wording.
    for (bool on : {false, true}) {
        rowSelect->setChecked(on);
        collect();
    }
    return texts;
}

// Takes the string under a "text" key at any depth and walks down into other arrays and objects. A
// string under another key is dropped, since it is neither array nor object.
void collectJsonTexts(const QJsonValue& value, QSet<QString>& texts)
{
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            collectJsonTexts(v, texts);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.key() == u"text"_s && it.value().isString())
                texts << it.value().toString();
            else
                collectJsonTexts(it.value(), texts);
        }
    }
}

QSet<QString> sampleTexts()
{
    QSet<QString> texts;
    const QJsonDocument drawing =
        QJsonDocument::fromJson(readWholeFile(SourceDir + u"/samples/drawings/sample.json"_s));
    collectJsonTexts(drawing.object(), texts);
    // Splitting at line breaks as well as commas and tabs turns "a,b\r\nc" into a, b, an empty
    // cell and c. The empty cell does no harm, as a quoted name has at least one character.
    static const QRegularExpression separators(u"[,\\t\\r\\n]"_s);
    for (const QFileInfo& file : QDir(SourceDir + u"/samples"_s).entryInfoList({u"*.csv"_s}, QDir::Files))
        for (const QString& cell : decodeSniffing(readWholeFile(file.filePath())).text.split(separators))
            texts << cell.trimmed();
    return texts;
}

} // namespace

class TestReadme : public QObject {
    Q_OBJECT

private slots:
    void quotedNamesAreFoundWhereTheReadmeSends_data()
    {
        QTest::addColumn<QString>("quoted");
        // A quote must open and close on one line, so an unpaired mark cannot swallow the
        // following lines.
        static const QRegularExpression quote(u"\"([^\"\\n]+)\""_s);
        const QString readme = readUtf8(SourceDir + u"/README.md"_s);
        QSet<QString> seen;
        for (const QRegularExpressionMatch& m : quote.globalMatch(readme)) {
            const QString quoted = m.captured(1);
            // A name quoted twice gets a single row, which keeps the row names distinct.
            if (!seen.contains(quoted))
                QTest::newRow(qPrintable(quoted)) << quoted;
            seen << quoted;
        }
        // A README without quotes fails here with its reason rather than leaving a table without
        // rows.
        QVERIFY2(!seen.isEmpty(), "no quoted name found: the README's quotes are not what this test expects");
    }
    void quotedNamesAreFoundWhereTheReadmeSends()
    {
        QFETCH(QString, quoted);
        // Static, so the window is built and the samples are read for the first row and reused for
        // the rest.
        static const QSet<QString> window = windowTexts();
        static const QSet<QString> samples = sampleTexts();
        QVERIFY2(window.contains(quoted) || samples.contains(quoted),
                 qPrintable(u"\"%1\" is neither a caption of the window nor a text of the samples"_s.arg(quoted)));
    }
};

QTEST_MAIN(TestReadme)
#include "tst_readme.moc"
