#include "partslist/PartsGridLoader.h"

#include "common/Messages.h"
#include "partslist/TextWidthMeter.h"

#include <algorithm>

namespace ordanex {

namespace {

// A load that takes longer than this says so; a quicker one would only flicker.
constexpr int RunLongDelayMs = 250;
// The window shows first, but a list never waits longer than this for it.
constexpr int PendingDeadlineMs = 1000;

} // namespace

// The meter of the loader's thread, kept from load to load: loading a font and measuring its
// characters costs more than a small list's whole load. Created, used and destroyed on that
// thread only, before the thread ends: Qt's fonts belong to the thread that loaded them, and
// what a thread frees while it ends races with the rest of the program shutting down.
struct PartsGridLoader::ThreadFonts {
    std::unique_ptr<TextWidthMeter> meter;
    QString fontKey;

    TextWidthMeter& meterFor(const QFont& font, const QString& key)
    {
        if (!meter || fontKey != key) {
            meter.reset();
            meter = std::make_unique<TextWidthMeter>(font);
            fontKey = key;
        }
        return *meter;
    }
};

PartsGridLoader::PartsGridLoader(std::function<void(Result&)> finished, QObject* parent)
    : QObject(parent), finished_(std::move(finished)), fonts_(std::make_shared<ThreadFonts>())
{
    // One thread, kept: loads run one after another, and its fonts stay loaded.
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(-1);

    pendingDeadline_.setSingleShot(true);
    pendingDeadline_.setInterval(PendingDeadlineMs);
    connect(&pendingDeadline_, &QTimer::timeout, this, [this] { guarded([this] { startPending(); }); });

    runLongDelay_.setSingleShot(true);
    runLongDelay_.setInterval(RunLongDelayMs);
    connect(&runLongDelay_, &QTimer::timeout, this, [this] { setRunLong(running_); });
}

PartsGridLoader::~PartsGridLoader()
{
    cancel();
    pool_.start([fonts = fonts_] { fonts->meter.reset(); });
    pool_.waitForDone();
}

void PartsGridLoader::start(const QString& path, const QString& filter, const QFont& font)
{
    cancel();
    auto drop = std::make_shared<std::atomic_bool>(false);
    drop_ = drop;
    running_ = true;
    runLongDelay_.start();
    const quint64 generation = ++generation_;
    // A font of its own, detached here (resolving detaches): a plain copy would share the
    // grid's font and its cached engines with the other thread.
    QFont own = font.resolve(QFont());
    const QString key = own.key();
    pool_.start([this, path, filter, own = std::move(own), key, fonts = fonts_, drop, generation] {
        if (*drop)
            return;
        auto result = std::make_shared<Result>();
        try {
            result->content = readPartsList(path, filter, *drop);
            if (result->content && !*drop) {
                const PartsListContent& c = *result->content;
                result->widths = measureColumnWidths(c.cells, std::max(1, c.rowCount), std::max(1, c.colCount),
                                                     fonts->meterFor(own, key));
            }
        } catch (...) {
            result->error = std::current_exception();
        }
        if (*drop)
            return;
        // The loader outlives this task (its destructor waits), and a posted call dies with it.
        QMetaObject::invokeMethod(
            this, [this, generation, result] { finish(generation, *result); }, Qt::QueuedConnection);
    });
}

void PartsGridLoader::startOnceShown(const QString& path, const QString& filter, const QFont& font)
{
    cancel();
    pending_ = Request{path, filter, font};
    pendingDeadline_.start();
}

void PartsGridLoader::startPending()
{
    if (!pending_)
        return;
    const Request request = std::move(*pending_);
    start(request.path, request.filter, request.font);
}

void PartsGridLoader::cancel()
{
    pending_.reset();
    pendingDeadline_.stop();
    if (drop_)
        *drop_ = true;
    drop_.reset();
    ++generation_;
    running_ = false;
    runLongDelay_.stop();
    setRunLong(false);
}

void PartsGridLoader::freeLater(CellStore&& store)
{
    pool_.start([previous = std::make_shared<CellStore>(std::move(store))]() mutable { previous.reset(); });
}

void PartsGridLoader::finish(quint64 generation, Result& result)
{
    if (generation != generation_)
        return; // a newer load took its place
    drop_.reset();
    running_ = false;
    runLongDelay_.stop();
    setRunLong(false);
    finished_(result);
}

void PartsGridLoader::setRunLong(bool on)
{
    if (on == runLong_)
        return;
    runLong_ = on;
    emit runLongChanged();
}

} // namespace ordanex
