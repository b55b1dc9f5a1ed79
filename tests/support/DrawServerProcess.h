#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

// The drawing server as a test's peer: started on the test's session bus with its own data
// folder, a ProgID and a drawing; `start` returns once it owns its running name. The control
// calls throw std::runtime_error with the server's message when they fail. They may be made
// from another thread, for example to answer a prompt while the test's thread waits in a call.
class DrawServerProcess {
public:
    struct Options {
        QString progId;  // empty: the tool's default ProgID
        QString drawing; // a JSON drawing; empty: a new, empty drawing
        QString classId; // empty: the id the server derives from the ProgID
        // XDG_DATA_HOME of the server. Empty: this process's; when that is unset too, a
        // temporary folder that is also set for this process while the fixture lives, so that
        // the class registry of the test finds the server's class.
        QString dataHome;
        // With its window on the X display (DISPLAY) instead of headless.
        bool window = false;
    };

    DrawServerProcess();
    explicit DrawServerProcess(Options options);
    ~DrawServerProcess();
    DrawServerProcess(const DrawServerProcess&) = delete;
    DrawServerProcess& operator=(const DrawServerProcess&) = delete;

    // Starts the server and waits (up to 10 s) until it owns its running name. False with the
    // reason in `error` when it exits or does not come up.
    bool start(QString* error = nullptr);
    // Ends the server, politely first.
    void stop();
    // Ends the server at once, as a crash would, and waits until it is gone.
    void kill();
    qint64 processId() const;
    // The server program this fixture starts.
    static QString executable();

    QString progId() const { return options_.progId; }
    QString dataHome() const { return options_.dataHome; }
    // The class id the server registers, in canonical form.
    QString classId() const;
    QString runningName() const;
    // The unique bus name of the running server.
    QString uniqueName() const { return uniqueName_; }

    // Answers queued for the coming prompts, in order.
    void pickEntity(const QString& handle) const;
    void pickPoint(double x, double y, double z = 0) const;
    void select(const QStringList& handles) const;
    void cancel() const;
    void nothing() const;

    QString drawingJson() const;
    QJsonObject drawing() const;
    // One entity of the drawing (attributes and entities of block definitions included) by handle;
    // empty when there is none.
    QJsonObject entity(const QString& handle) const;
    QStringList prompts() const;
    int undoGroups() const;
    int openUndoGroups() const;
    void undo() const;
    void setBusy(uint ms) const;
    void setRejecting(uint ms) const;
    // Of the coming calls of `member`, the one after `after` served ones fails as a refused value.
    void refuseCall(const QString& member, uint after) const;
    void open(const QString& path) const;
    void save(const QString& path) const;
    void close() const;
    // `value` in its bus form: a double, a QString, ...
    void setVariable(const QString& name, const QVariant& value) const;

private:
    QVariant control(const char* member, const QVariantList& args = {}) const;

    Options options_;
    std::unique_ptr<QTemporaryDir> ownDataHome_;
    QByteArray previousDataHome_;
    bool setDataHomeHere_ = false;
    QProcess process_;
    QString uniqueName_;
};
