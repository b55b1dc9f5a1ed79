// The tool built for Windows writing into a drawing of the COM stand-in, through its real window
// under Wine: a Shift_JIS parts list and the target CAD list beside the executable, COM and the
// Win32 window system of the platform, clicks and keys on the window's controls, and the
// operator's picks queued on the stand-in's control object. The scenarios are those the Linux
// integration tests run against the drawing server (tests/integration).
#include "ComServerProcess.h"
#include "DrawingScenarios.h"
#include "MessageRecorder.h"
#include "WindowControls.h"

#include "app/ORDANEXUnit.h"
#include "cad/MessageFilter.h"
#include "cad/Platform.h"
#include "common/TextFile.h"
#include "editor/TextEditor.h"
#include "partslist/PartsGrid.h"

#include <QCheckBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ordanex;
using namespace controls;
using namespace Qt::StringLiterals;
using drawingscenarios::textPrompt;

namespace {

const QString ProgId = u"Ordanex.Test.Wine"_s;

// Texts at x = 50, 10, 30, 70 for a row, selected in that order; one more to pour into.
const QByteArray Drawing = R"({"entities": [
  {"handle": "A1", "type": "TEXT", "text": "a", "insertion": [50, 0], "height": 2.5},
  {"handle": "A2", "type": "TEXT", "text": "b", "insertion": [10, 0], "height": 2.5},
  {"handle": "A3", "type": "TEXT", "text": "c", "insertion": [30, 0], "height": 2.5},
  {"handle": "A4", "type": "TEXT", "text": "d", "insertion": [70, 0], "height": 2.5},
  {"handle": "C1", "type": "TEXT", "text": "t1", "insertion": [0, 100], "height": 2.5}
]})";

// Written in Shift_JIS: kanji, full-width and half-width kana; row 2 has a blank third column.
const QString PartsList = u"1,六角ボルト,M6,SUS304\r\n2,ﾅｯﾄ,  ,SS400\r\n"_s;

QString str(const std::u16string& s)
{
    return QString::fromStdU16String(s);
}

std::u16string u16(const QString& s)
{
    return s.toStdU16String();
}

// While it lives, a prompt left waiting longer than any answer takes is cancelled on the
// stand-in, so that a pick the test did not queue fails the test instead of hanging it.
class UnansweredPrompts {
public:
    explicit UnansweredPrompts(const ComServerProcess& server)
        : thread_([this, &server] {
              std::unique_lock lock(mutex_);
              while (!ended_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) {
                  cancelled_ = true;
                  lock.unlock();
                  try {
                      server.cancel();
                  } catch (const std::exception&) {
                      // The server is gone: the waiting call fails by itself.
                  }
                  lock.lock();
              }
          })
    {}
    ~UnansweredPrompts()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    bool cancelled()
    {
        const std::lock_guard lock(mutex_);
        return cancelled_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool cancelled_ = false;
    std::thread thread_;
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestDrawingUnderWine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(appFolder_.isValid());
        drawingPath_ = appFolder_.filePath(u"図面.json"_s);
        QVERIFY(writeFile(drawingPath_, Drawing));
        QVERIFY(writeFile(appFolder_.filePath(u"部品表.csv"_s), encodeText(PartsList, TextEncoding::Legacy, false)));
        QVERIFY(writeFile(appFolder_.filePath(u"TargetCAD_APIVersion.txt"_s),
                          encodeText(u"作図ソフト (COM)\t"_s + ProgId + u"\r\n"_s, TextEncoding::Legacy, false)));
        QVERIFY(writeFile(appFolder_.filePath(u"ORDANEX.ini"_s), "[Target]\r\nProgID=" + ProgId.toLatin1() + "\r\n"));

        locator_ = cad::createApplicationLocator();
        windows_ = cad::createWindowSystem();
        server_ = std::make_unique<ComServerProcess>(u16(ProgId));
        std::string error;
        QVERIFY2(server_->start(&error), error.c_str());
    }

    void cleanupTestCase()
    {
        server_.reset(); // Quit, or killed
    }

    void init()
    {
        QVERIFY(server_->running());
        server_->open(u16(drawingPath_));
        recorder_.clear();
        form_ = std::make_unique<TForm88>(AppFolder{appFolder_.path(), u"ORDANEX.exe"_s},
                                          CadServices{*locator_, *windows_});
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        setTicked("CheckBox3", false); // cell mode
        before_ = server_->drawingJson();
        undoGroupsBefore_ = server_->undoGroups();
        promptsBefore_ = server_->prompts().size();
    }

    void cleanup()
    {
        QCOMPARE(server_->openUndoGroups(), 0);
        QCOMPARE(recorder_.entries.size(), 0);
        QVERIFY(!IsIconic(hwnd()));
        form_.reset();
        cad::registerMessageFilter(nullptr);
    }

    // The window is minimised while the operator picks (the stand-in has no window to bring
    // forward or to send Esc to) and comes back afterwards.
    void cellReplacesAPickedText()
    {
        clickCell(2, 1); // 六角ボルト
        bool minimizedDuringPick = false;
        {
            const HWND window = hwnd();
            AtNextPrompt answer(*server_, [&] {
                minimizedDuringPick = IsIconic(window);
                server_->pickEntity(u"A2");
            });
            click("SpeedButton9");
        }
        QVERIFY(minimizedDuringPick);
        QCOMPARE(text(u"A2"_s), u"六角ボルト"_s);
        QCOMPARE(newPrompts(), QStringList{textPrompt(u"六角ボルト"_s)});
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
    }

    void rowReplacesFromASelection()
    {
        setTicked("CheckBox3", true);
        typeInto("Edit4", u"2,3,4"_s);
        clickCell(2, 2); // ﾅｯﾄ, blank, SS400
        server_->select({u"A1", u"A2", u"A3", u"A4"});
        click("SpeedButton9");
        QCOMPARE(text(u"A2"_s), u"ﾅｯﾄ"_s);                                 // x = 10
        QVERIFY(drawingscenarios::entityIn(drawing(), u"A3"_s).isEmpty()); // x = 30: blank erases
        QCOMPARE(text(u"A1"_s), u"SS400"_s);                               // x = 50
        QCOMPARE(text(u"A4"_s), u"d"_s);                                   // beyond the row's texts
        QCOMPARE(newPrompts(), QStringList{drawingscenarios::rowPrompt()});
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        // One undo step takes back the whole row, the erased text included.
        server_->undo();
        QCOMPARE(server_->drawingJson(), before_);
    }

    void pourOneLineWritesTheCurrentLine()
    {
        showPageOf("SynEdit2");
        setTicked("CheckBox1", false); // into texts, not frames
        auto& work = control<TextEditor>(*form_, "SynEdit2");
        work.setLines({u"部品 A"_s, u"  B  "_s});
        work.setCaretY(1);
        form_->SynEdit2Click();
        server_->pickEntity(u"C1");
        click("SpeedButton8");
        QCOMPARE(text(u"C1"_s), u"部品 A"_s);
        QCOMPARE(newPrompts(), QStringList{textPrompt(u"部品 A"_s)});
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
        // The next line waits for the next click.
        QCOMPARE(work.caretY(), 2);
        QCOMPARE(control<QLineEdit>(*form_, "Edit2").text(), u"  B  "_s);
        QCOMPARE(control<QLabel>(*form_, "Label1").text(), u"2"_s);
    }

    void oneLineTextAtThePickedPoint()
    {
        showPageOf("Button1");
        click("RadioButton1"); // middle left
        typeInto("Edit9", u"2.5"_s);
        typeInto("Edit10", u"0.7"_s);
        typeInto("Edit2", u"  品名 A "_s);
        server_->setVariable(u"DIMSCALE", 100.0);
        server_->pickPoint(40, 30);
        click("Button1");
        const QJsonArray entities = drawing()["entities"].toArray();
        QCOMPARE(entities.size(), 6);
        const QJsonObject t = entities.last().toObject();
        QCOMPARE(t["text"].toString(), u"品名 A"_s);
        QCOMPARE(t["height"].toDouble(), 250.0);
        QCOMPARE(t["scaleFactor"].toDouble(), 0.7);
        QCOMPARE(t["alignment"].toInt(), 9);
        QCOMPARE(t["alignmentPoint"].toArray(), (QJsonArray{40, 30, 0}));
        QCOMPARE(newPrompts(), QStringList{drawingscenarios::oneLineTextPrompt()});
        QCOMPARE(server_->undoGroups(), undoGroupsBefore_ + 1);
    }

private:
    HWND hwnd() const { return reinterpret_cast<HWND>(form_->winId()); }

    QJsonObject drawing() const { return QJsonDocument::fromJson(str(server_->drawingJson()).toUtf8()).object(); }
    static QString text(const QJsonObject& drawing, const QString& handle)
    {
        return drawingscenarios::entityIn(drawing, handle)["text"].toString();
    }
    QString text(const QString& handle) const { return text(drawing(), handle); }
    QStringList newPrompts() const
    {
        QStringList out;
        const std::vector<std::u16string> all = server_->prompts();
        for (std::size_t i = promptsBefore_; i < all.size(); ++i)
            out << str(all[i]);
        return out;
    }

    void click(const char* name)
    {
        QWidget& c = control(*form_, name);
        UnansweredPrompts guard(*server_);
        QTest::mouseClick(&c, Qt::LeftButton, {}, c.rect().center());
        QVERIFY2(!guard.cancelled(), "a prompt waited for an answer the test did not queue");
    }
    void setTicked(const char* name, bool ticked)
    {
        if (control<QCheckBox>(*form_, name).isChecked() != ticked)
            click(name);
        QCOMPARE(control<QCheckBox>(*form_, name).isChecked(), ticked);
    }
    void typeInto(const char* name, const QString& text)
    {
        auto& box = control<QLineEdit>(*form_, name);
        QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&box, Qt::Key_Delete);
        // Text beyond ASCII comes as an input method commits it.
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(&box, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(&box, &commit);
            }
        }
        QCOMPARE(box.text(), text);
    }
    void clickCell(int col, int row)
    {
        showPageOf("StringGrid1");
        auto& grid = control<PartsGrid>(*form_, "StringGrid1");
        // The model holds the cells without the grid's fixed row and column.
        const QRect cell = grid.visualRect(grid.model()->index(row - 1, col - 1));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(grid.Row(), row);
        if (!grid.rowSelectMode())
            QCOMPARE(grid.Col(), col);
    }
    // The tab that holds the control, by a click on its tab.
    void showPageOf(const char* name)
    {
        auto& tabs = control<QTabWidget>(*form_, "PageControl1");
        const QWidget& c = anyControl(*form_, name);
        for (int i = 0; i < tabs.count(); ++i) {
            if (tabs.widget(i)->isAncestorOf(&c)) {
                QTest::mouseClick(tabs.tabBar(), Qt::LeftButton, {}, tabs.tabBar()->tabRect(i).center());
                QCOMPARE(tabs.currentIndex(), i);
                QVERIFY(c.isVisible());
                return;
            }
        }
        QFAIL(name);
    }

    QTemporaryDir appFolder_;
    QString drawingPath_;
    std::unique_ptr<cad::ApplicationLocator> locator_;
    std::unique_ptr<cad::WindowSystem> windows_;
    std::unique_ptr<ComServerProcess> server_;
    MessageRecorder recorder_;
    std::unique_ptr<TForm88> form_;
    std::u16string before_;
    int undoGroupsBefore_ = 0;
    std::size_t promptsBefore_ = 0;
};

QTEST_MAIN(TestDrawingUnderWine)
#include "tst_drawingunderwine.moc"
