/*
 * Ties the drawing view, the command line and the menus to one session. Prompts come in through
 * WindowInput's pendingChanged signal and refresh(), which prints the new ones; answers leave
 * through the view or through text typed at the command line, and come back as the answered
 * signal, which showAnswer() prints. Document changes end in updateActions() and a redraw, whether
 * they come from refresh() or from step(). Keys are routed by an event filter on the view and the
 * input line, with keyPressEvent() for those that reach the window itself.
 */
#include "ServerWindow.h"

#include "DrawingView.h"
#include "FileMenu.h"
#include "PlotDialog.h"
#include "QtStrings.h"
#include "TypedPoint.h"
#include "WindowInput.h"
#include "cad/AutomationError.h"
#include "common/Fonts.h"
#include "common/Messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

namespace drawserver::window {

namespace {

QString number(double v)
{
    return QString::number(v, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// The drawing file among what is dragged over the window: one local DXF or JSON file.
QString droppedDrawing(const QMimeData* data)
{
    // Several files at once are refused as a whole, since the window shows one drawing.
    if (!data || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    const QString path = data->urls().constFirst().toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == u"dxf" || suffix == u"json" ? path : QString();
}

} // namespace

ServerWindow::ServerWindow(Session& session, WindowInput& input, QString serverName, QString dataFolder, QString progId,
                           QWidget* parent)
    : QMainWindow(parent), session_(session), input_(input), serverName_(std::move(serverName))
{
    setObjectName(QStringLiteral("serverWindow"));
    view_ = new DrawingView(session, input, this);
    commandLine_ = new QPlainTextEdit(this);
    commandLine_->setObjectName(QStringLiteral("commandLine"));
    commandLine_->setAccessibleName(QStringLiteral("コマンドライン"));
    commandLine_->setReadOnly(true);
    // Without focus the log can't take keys away from the view or the input line.
    commandLine_->setFocusPolicy(Qt::NoFocus);
    // The oldest lines drop out beyond this count, so a long session doesn't grow the log without
    // end.
    commandLine_->setMaximumBlockCount(1000);
    commandLine_->setFont(ordanex::gothicFont(14));
    commandLine_->setMinimumHeight(60);
    commandInput_ = new QLineEdit(this);
    commandInput_->setObjectName(QStringLiteral("commandInput"));
    commandInput_->setAccessibleName(QStringLiteral("コマンド入力"));
    commandInput_->setPlaceholderText(QStringLiteral("座標を入力 (x,y または @dx,dy)"));
    commandInput_->setFont(ordanex::gothicFont(14));
    // Both widgets are filtered by eventFilter(), which tells them apart by the watched object.
    commandInput_->installEventFilter(this);
    view_->installEventFilter(this);

    auto* console = new QWidget(this);
    auto* consoleLayout = new QVBoxLayout(console);
    consoleLayout->setContentsMargins(0, 0, 0, 0);
    consoleLayout->setSpacing(0);
    consoleLayout->addWidget(commandLine_);
    consoleLayout->addWidget(commandInput_);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(view_);
    split->addWidget(console);
    split->setStretchFactor(0, 1);
    split->setSizes({560, 110});
    setCentralWidget(split);

    coordinates_ = new QLabel(this);
    coordinates_->setObjectName(QStringLiteral("coordinates"));
    statusBar()->addPermanentWidget(coordinates_);
    if (!progId.isEmpty()) {
        auto* served = new QLabel(QStringLiteral("ProgID: %1").arg(progId), this);
        served->setObjectName(QStringLiteral("progId"));
        served->setTextInteractionFlags(Qt::TextSelectableByMouse);
        statusBar()->addWidget(served);
    }
    connect(view_, &DrawingView::cursorMoved, this, [this](const Point& p) {
        coordinates_->setText(QStringLiteral("%1, %2").arg(number(p.x), number(p.y)));
        // unsupportedShown_ remembers the text put up last, so that only this message is cleared
        // when the view no longer has one. A status message from elsewhere differs from it and
        // stays.
        if (!view_->unsupported().isEmpty())
            statusBar()->showMessage(view_->unsupported());
        else if (statusBar()->currentMessage() == unsupportedShown_)
            statusBar()->clearMessage();
        unsupportedShown_ = view_->unsupported();
    });

    setAcceptDrops(true);
    // Must exist before the first refresh() and before its plot action is connected below.
    files_ = new FileMenu(session, *this,
                          dataFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                               : dataFolder);
    connect(files_, &FileMenu::documentChanged, this, &ServerWindow::refresh);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("編集(&E)"));
    undo_ =
        edit->addAction(QStringLiteral("元に戻す(&U)"), QKeySequence(Qt::CTRL | Qt::Key_Z), this, &ServerWindow::undo);
    undo_->setObjectName(QStringLiteral("undo"));
    redo_ =
        edit->addAction(QStringLiteral("やり直し(&R)"), QKeySequence(Qt::CTRL | Qt::Key_Y), this, &ServerWindow::redo);
    redo_->setObjectName(QStringLiteral("redo"));
    QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("表示(&V)"));
    viewMenu->addAction(QStringLiteral("図面全体(&E)"), QKeySequence(Qt::Key_Home), view_, &DrawingView::zoomExtents);
    QAction* weights = viewMenu->addAction(QStringLiteral("線の太さを表示(&L)"));
    weights->setObjectName(QStringLiteral("lineweights"));
    weights->setCheckable(true);
    connect(weights, &QAction::toggled, view_, &DrawingView::setLineweights);
    connect(files_->plotAction(), &QAction::triggered, this,
            [this] { ordanex::guarded([this] { PlotDialog::run(session_, *view_, this); }); });

    connect(&input_, &WindowInput::pendingChanged, this, [this] {
        refresh();
        if (const PickRequest* r = input_.pending(); r && r->kind == PickKind::Selection && r->prompt.empty())
            say(QStringLiteral("オブジェクトを選択: "));
    });
    connect(&input_, &WindowInput::answered, this, &ServerWindow::showAnswer);

    view_->setFocus();
    resize(960, 720);
    // Last, because it uses the view, the undo and redo actions and the file menu made above.
    refresh();
}

void ServerWindow::say(const QString& line)
{
    commandLine_->appendPlainText(line);
}

// Prints an answer as the command line's echo, whether it came from the window or the queue. The
// request matters only for an empty answer, which reads differently for points and selections than
// for other kinds.
void ServerWindow::showAnswer(const PickRequest& request, const PickAnswer& a)
{
    const Document* d = session_.document().get();
    switch (a.kind) {
    case PickAnswer::Kind::Entity: {
        // The handle may name nothing in the current document, or there may be no document; the
        // bare handle is printed then.
        const Entity* e = d ? d->drawing.find(a.handle) : nullptr;
        say(e ? QStringLiteral("%1 <%2>").arg(qtext::str(entityName(e->kind)), qtext::str(e->handle))
              : qtext::str(a.handle));
        break;
    }
    case PickAnswer::Kind::Point:
        say(QStringLiteral("%1,%2").arg(number(a.point.x), number(a.point.y)));
        break;
    case PickAnswer::Kind::Selection:
        say(QStringLiteral("%1 個を選択").arg(a.handles.size()));
        break;
    case PickAnswer::Kind::Cancel:
        say(QStringLiteral("*キャンセル*"));
        break;
    case PickAnswer::Kind::Miss:
        say(QStringLiteral("図形が見つかりません"));
        break;
    case PickAnswer::Kind::Nothing:
        say(request.kind == PickKind::Point || request.kind == PickKind::Selection
                ? QStringLiteral("(なし)")
                : QStringLiteral("図形が見つかりません"));
        break;
    }
}

void ServerWindow::refresh()
{
    const auto& prompts = session_.prompts();
    // promptsShown_ counts the prompts already printed, so calling this often repeats nothing:
    // with 3 shown and 5 in the session, those at index 3 and 4 are added.
    for (; promptsShown_ < qsizetype(prompts.size()); ++promptsShown_)
        say(qtext::str(prompts[std::size_t(promptsShown_)]));

    const auto& document = session_.document();
    // Zooming happens only for another document, so a change within the same one keeps the
    // operator's view. The weak pointer lets a closed document go; once it is gone, lock() gives
    // null and any open document counts as new.
    if (document != shownDocument_.lock()) {
        shownDocument_ = document;
        view_->zoomExtents();
    }
    updateActions();
    view_->drawingChanged();
}

void ServerWindow::busChanged()
{
    // Before the refresh, which sets the redo action from what the document can still redo.
    if (Document* d = session_.document().get())
        d->dropRedo();
    refresh();
}

void ServerWindow::updateActions()
{
    const Document* d = session_.document().get();
    undo_->setEnabled(d && d->canUndo());
    redo_->setEnabled(d && d->canRedo());
    files_->changed();
    setWindowTitle(files_->title(serverName_));
}

void ServerWindow::undo()
{
    step(&Document::undo, QStringLiteral("元に戻す"));
}

void ServerWindow::redo()
{
    step(&Document::redo, QStringLiteral("やり直し"));
}

// Shared by undo() and redo(), which pass the Document method to call and the line to print on
// success. A refused step prints the error's text instead; actions and view are updated in both
// cases. The prompts are left to refresh().
void ServerWindow::step(void (Document::*change)(), const QString& done)
{
    Document* d = session_.document().get();
    if (!d)
        return;
    try {
        (d->*change)();
        say(done);
    } catch (const ordanex::cad::AutomationError& e) {
        say(QString::fromUtf8(e.what()));
    }
    updateActions();
    view_->drawingChanged();
}

bool ServerWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape drops the typed text as well as the prompt, and gives the keys back to the drawing.
    if (watched == commandInput_ && key->key() == Qt::Key_Escape) {
        commandInput_->clear();
        view_->setFocus();
        view_->cancel();
        return true;
    }
    // Taken here: the line edit lets Enter on to the window, which would end the prompt.
    if (watched == commandInput_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        enterTyped();
        return true;
    }
    // As on a CAD command line, what is typed over the drawing goes to the command line;
    // Space and Enter keep ending a selection there.
    const QString text = key->text();
    // Ctrl and Alt are left to shortcuts, while Shift passes, as characters such as "@" may need
    // it. Only the first character comes through here: focus moves to the input line, which
    // receives the rest directly.
    if (watched == view_ && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()
        && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        commandInput_->setFocus();
        commandInput_->insert(text);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void ServerWindow::enterTyped()
{
    const QString text = commandInput_->text();
    // Enter on an empty line means the same as Enter in the drawing.
    if (text.trimmed().isEmpty()) {
        view_->setFocus();
        view_->finish();
        return;
    }
    const PickRequest* r = input_.pending();
    if (!r || r->kind != PickKind::Point) {
        say(QStringLiteral("%1: 座標を入力できるのは点の指示のときだけです").arg(text.trimmed()));
        commandInput_->clear();
        return;
    }
    // An "@" entry is resolved against the base point of the pending request, so this has to
    // happen before the request is answered.
    const TypedPoint typed = typedPoint(text, r->basePoint);
    if (!typed.point) {
        // The prompt stays; the operator mends the text or picks.
        say(typed.error);
        commandInput_->selectAll();
        return;
    }
    // Tidied before answering: the answer runs the caller's reply at once, and that may already
    // raise the next prompt.
    commandInput_->clear();
    view_->setFocus();
    PickAnswer a;
    a.kind = PickAnswer::Kind::Point;
    a.point = *typed.point;
    input_.answer(a);
}

void ServerWindow::closeEvent(QCloseEvent* event)
{
    // Starts as false, so the window closes only if mayLeave() ran to its end and agreed.
    bool leave = false;
    ordanex::guarded([&] { leave = files_->mayLeave(); });
    if (!leave) {
        event->ignore();
        return;
    }
    files_->closing();
    event->accept();
}

void ServerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedDrawing(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ServerWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedDrawing(event->mimeData());
    if (path.isEmpty())
        return;
    // The path is copied into the queued call, as the event no longer exists when that runs.
    event->acceptProposedAction();
    // Answered after the drop ends: the question must not hold the dragging program.
    QMetaObject::invokeMethod(
        this, [this, path] { ordanex::guarded([&] { files_->open(path); }); }, Qt::QueuedConnection);
}

void ServerWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys that reach the window outside the drawing still answer the prompt.
    if (event->key() == Qt::Key_Escape)
        view_->cancel();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        view_->finish();
    else
        QMainWindow::keyPressEvent(event);
}

} // namespace drawserver::window
