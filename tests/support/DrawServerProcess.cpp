/*
 * Runs the drawing server as a child process and drives it over the session bus. The constructor
 * settles the ProgID and data folder, and `start` launches the program, then polls the bus until
 * the running name has an owner. That owner's unique name is kept and becomes the destination of
 * the control calls, so `start` must have succeeded before they are made. The small methods below
 * `control` only pack arguments or convert its reply. The destructor ends the server before it
 * restores the environment.
 */
#include "DrawServerProcess.h"

#include "DrawingScenarios.h"

#include "cad/CadConnection.h"
#include "cad/bus/BusNames.h"
#include "cad/bus/ClassRegistry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

#ifndef ORDANEX_DRAWSERVER_PATH
#error "ORDANEX_DRAWSERVER_PATH must name the drawing server executable"
#endif

namespace {

// Asks the bus daemon itself who holds `name`. While nobody does, the daemon answers with an
// error, which becomes an empty string here, so `start` can use emptiness as "not up yet".
QString ownerOf(const QString& name)
{
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    ask << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
}

} // namespace

DrawServerProcess::DrawServerProcess() : DrawServerProcess(Options{})
{}

DrawServerProcess::DrawServerProcess(Options options) : options_(std::move(options))
{
    // The ProgID is fixed here because `classId` and `runningName` derive from it, and the server
    // gets the same text on its command line.
    if (options_.progId.isEmpty())
        options_.progId = QString::fromStdU16String(std::u16string(ordanex::cad::DefaultProgID));
    if (options_.dataHome.isEmpty())
        options_.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // Reached when the caller gave no folder and XDG_DATA_HOME is unset or empty. The old value is
    // saved before it is overwritten, for the destructor to put back.
    if (options_.dataHome.isEmpty()) {
        ownDataHome_ = std::make_unique<QTemporaryDir>();
        options_.dataHome = ownDataHome_->path();
        setDataHomeHere_ = true;
        previousDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", options_.dataHome.toLocal8Bit());
    }
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
}

DrawServerProcess::~DrawServerProcess()
{
    stop();
    // The variable is restored only while it still holds this fixture's folder; a value set by
    // someone else in the meantime stays. An empty saved value means the variment was unset or
    // empty, and both end as unset.
    if (setDataHomeHere_ && qEnvironmentVariable("XDG_DATA_HOME") == options_.dataHome) {
        if (previousDataHome_.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previousDataHome_);
    }
}

QString DrawServerProcess::classId() const
{
    // An explicit id wins over the derived one. One that cannot be brought into canonical form
    // gives an empty string, not an exception.
    if (!options_.classId.isEmpty())
        return QString::fromStdString(ordanex::canonicalClassId(options_.classId).value_or(""));
    return QString::fromStdString(ordanex::derivedClassId(options_.progId));
}

QString DrawServerProcess::runningName() const
{
    return ordanex::runningBusName(classId().toStdString());
}

bool DrawServerProcess::start(QString* error)
{
    // Lets each failure path report and return in one statement; a null `error` drops the reason.
    auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QStringList arguments{QStringLiteral("--progid"), options_.progId};
    if (!options_.window)
        arguments << QStringLiteral("--headless");
    if (!options_.classId.isEmpty())
        arguments << QStringLiteral("--clsid") << options_.classId;
    if (!options_.drawing.isEmpty())
        arguments << QStringLiteral("--drawing") << options_.drawing;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set explicitly because `dataHome` may come from the options and differ from this process's
    // own variable.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), options_.dataHome);
    if (options_.window)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process_.setProcessEnvironment(environment);
    process_.start(executable(), arguments);
    // This only tells that the program was launched. It may still be some way from owning its bus
    // name, hence the loop below.
    if (!process_.waitForStarted(5000))
        return failed(QStringLiteral("drawserver did not start: ") + process_.errorString());

    const QString name = runningName();
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        uniqueName_ = ownerOf(name);
        if (!uniqueName_.isEmpty())
            return true;
        // Serves as both the pause between two polls and the check for an early exit: it waits up
        // to 20 ms and returns true if the server ends in that time. A crash at startup is thus
        // reported at once with its exit code instead of after the full 10 s.
        if (process_.waitForFinished(20))
            return failed(QStringLiteral("drawserver exited with code %1").arg(process_.exitCode()));
    }
    // The server is running but never took its name, so it is ended here and not left behind for
    // the next test.
    stop();
    return failed(QStringLiteral("drawserver did not take %1 within 10 s").arg(name));
}

void DrawServerProcess::stop()
{
    // Makes a second `stop`, or the destructor after an explicit `stop` or `kill`, a no-op.
    if (process_.state() == QProcess::NotRunning)
        return;
    // A request the server can act on. If it is still there after 5 s, `kill` ends it by force, so
    // `stop` can block for about 10 s in the worst case.
    process_.terminate();
    if (!process_.waitForFinished(5000))
        kill();
}

void DrawServerProcess::kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(5000);
}

QString DrawServerProcess::executable()
{
    return QStringLiteral(ORDANEX_DRAWSERVER_PATH);
}

qint64 DrawServerProcess::processId() const
{
    return process_.processId();
}

// Sends one blocking call to the unique name found by `start`. That name is not cleared by `stop`
// and the bus does not hand it out again, so a call after the server has gone throws and cannot
// reach a successor. The exception text starts with the member, as in "PickEntity: ...". A reply
// without values gives an invalid QVariant.
QVariant DrawServerProcess::control(const char* member, const QVariantList& args) const
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(uniqueName_, QLatin1String(ordanex::cad::BusControlPath),
                                       QLatin1String(ordanex::cad::BusControlInterface), QLatin1String(member));
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(QLatin1String(member), reply.errorMessage()).toStdString());
    return reply.arguments().value(0);
}

void DrawServerProcess::pickEntity(const QString& handle) const
{
    control("PickEntity", {handle});
}

void DrawServerProcess::pickPoint(double x, double y, double z) const
{
    // The three coordinates travel as one array argument, not as three separate doubles.
    control("PickPoint", {QVariant::fromValue(QList<double>{x, y, z})});
}

void DrawServerProcess::select(const QStringList& handles) const
{
    control("Select", {handles});
}

void DrawServerProcess::refuseCall(const QString& member, uint after) const
{
    control("RefuseCall", {member, after});
}

void DrawServerProcess::cancel() const
{
    control("Cancel");
}

void DrawServerProcess::nothing() const
{
    control("Nothing");
}

QString DrawServerProcess::drawingJson() const
{
    return control("Drawing").toString();
}

QJsonObject DrawServerProcess::drawing() const
{
    // Text that does not parse as a JSON object gives an empty object, with no error raised.
    return QJsonDocument::fromJson(drawingJson().toUtf8()).object();
}

QJsonObject DrawServerProcess::entity(const QString& handle) const
{
    // Fetches and parses the whole drawing on every call, so the result is a snapshot that later
    // changes do not touch.
    return drawingscenarios::entityIn(drawing(), handle);
}

QStringList DrawServerProcess::prompts() const
{
    return control("Prompts").toStringList();
}

int DrawServerProcess::undoGroups() const
{
    return control("UndoGroups").toInt();
}

int DrawServerProcess::openUndoGroups() const
{
    return control("OpenUndoGroups").toInt();
}

void DrawServerProcess::undo() const
{
    control("Undo");
}

void DrawServerProcess::setBusy(uint ms) const
{
    control("SetBusy", {ms});
}

void DrawServerProcess::setRejecting(uint ms) const
{
    control("SetRejecting", {ms});
}

void DrawServerProcess::open(const QString& path) const
{
    control("Open", {path});
}

void DrawServerProcess::save(const QString& path) const
{
    control("Save", {path});
}

void DrawServerProcess::close() const
{
    control("Close");
}

void DrawServerProcess::setVariable(const QString& name, const QVariant& value) const
{
    // The QDBusVariant wrapper keeps the argument's bus type a variant whatever `value` holds, so
    // one signature serves doubles, strings and the rest.
    control("SetVariable", {name, QVariant::fromValue(QDBusVariant(value))});
}
