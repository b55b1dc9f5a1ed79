#pragma once

#include "model/Document.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>

#include <memory>
#include <vector>

namespace drawserver::window {

// The copy of unsaved work that outlives a crash: while the drawing has unsaved changes, the
// window writes it into a folder of the server's own, and removes it once the work is saved or
// given up. Each running server holds a lock there, so that the next start tells the copies of
// a server that died from those of one still running.
class RecoveryCopy {
public:
    // A copy left by a server that is gone; its lock is held while this lives.
    struct Left {
        QString drawingPath;  // the copy
        QString originalPath; // the file the work belongs to; empty for a drawing never saved
        QString name;         // the drawing's name in the window
        QDateTime written;
        std::shared_ptr<QLockFile> lock;
        QString id;
    };

    explicit RecoveryCopy(QString folder);

    // The copies of servers that are gone, newest first. Call before anything is written.
    std::vector<Left> leftBehind() const;
    // Opens a copy left behind: the drawing, named and placed as the work it holds.
    static DrawingFile read(const Left& left);
    // Removes a copy left behind, once it is restored or given up.
    void discard(const Left& left) const;

    // Writes the document's copy in its own format, or as JSON when that cannot hold it. Throws
    // ordanex::cad::AutomationError when neither can.
    void write(const Document& document);
    void remove();
    QString folder() const { return folder_; }

private:
    QString file(const QString& id, const QString& suffix) const;

    QString folder_;
    QString id_;
    std::unique_ptr<QLockFile> lock_;
    QString written_; // the copy this server wrote last
};

} // namespace drawserver::window
