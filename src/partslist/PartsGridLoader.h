#pragma once

#include "partslist/CellStore.h"
#include "partslist/PartsListReader.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ordanex {

// Reads a parts list on a thread of its own, filters it and measures its columns in the grid's
// font, then hands the result to the grid's thread. Only the newest load counts: a newer one,
// or a cancel, drops the one still running, and its result never arrives.
class PartsGridLoader : public QObject {
    Q_OBJECT
public:
    struct Result {
        std::optional<PartsListContent> content;
        QList<int> widths;
        std::exception_ptr error;
    };

    // `finished` receives the newest load's result on the grid's thread.
    explicit PartsGridLoader(std::function<void(Result&)> finished, QObject* parent = nullptr);
    // Drops what runs, frees the thread's fonts on that thread and waits for it to end.
    ~PartsGridLoader() override;

    void start(const QString& path, const QString& filter, const QFont& font);
    // As start, once startPending() is called (the grid has painted) or after a second.
    void startOnceShown(const QString& path, const QString& filter, const QFont& font);
    void startPending();
    bool hasPending() const { return pending_.has_value(); }
    void cancel();
    bool isLoading() const { return running_ || pending_; }
    // A load that has run long enough to be worth a note on the grid.
    bool hasRunLong() const { return runLong_; }

    // Freeing a large list takes some tens of milliseconds: the loader's thread does it.
    void freeLater(CellStore&& store);

signals:
    void runLongChanged();

private:
    struct Request {
        QString path;
        QString filter;
        QFont font;
    };
    struct ThreadFonts;

    void finish(quint64 generation, Result& result);
    void setRunLong(bool on);

    std::function<void(Result&)> finished_;
    QThreadPool pool_;
    // Only ever touched on the pool's thread, where its fonts were loaded.
    std::shared_ptr<ThreadFonts> fonts_;
    std::shared_ptr<std::atomic_bool> drop_;
    quint64 generation_ = 0;
    bool running_ = false;
    bool runLong_ = false;
    std::optional<Request> pending_;
    QTimer pendingDeadline_;
    QTimer runLongDelay_;
};

} // namespace ordanex
