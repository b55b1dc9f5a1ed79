#include "Serving.h"

#include "ServedSession.h"

#include <QCoreApplication>

#include <objbase.h>

namespace drawserver {

namespace {

// The drawing server's own ProgID on Windows, where the tool's default one is the office CAD's.
constexpr std::u16string_view OwnProgId = u"Ordanex.DrawServer";

class ComServing final : public Serving {
public:
    explicit ComServing(std::u16string progId) : progId_(std::move(progId)) {}
    ~ComServing() override
    {
        served_.reset();
        CoUninitialize();
    }

    QString progId() const override { return QStringView(progId_).toString(); }

    bool serve(Session& session, ScriptedInput& input, std::function<void()> changed, QString* error) override
    {
        served_ = std::make_unique<comserver::ServedSession>(
            session, input, progId_, [] { QCoreApplication::quit(); }, std::move(changed));
        if (SUCCEEDED(served_->status()))
            return true;
        *error = QStringLiteral("cannot register in the running object table (0x%1)")
                     .arg(qulonglong(ULONG(served_->status())), 8, 16, QLatin1Char('0'));
        return false;
    }

private:
    std::u16string progId_;
    std::unique_ptr<comserver::ServedSession> served_;
};

} // namespace

std::unique_ptr<Serving> Serving::prepare(QStringList progIds, const QString& classId, QString* error)
{
    // The class id of a COM server follows from its ProgID, so that every caller agrees on it.
    if (!classId.isEmpty() || progIds.size() > 1) {
        *error = QStringLiteral("over COM one --progid is served and its class id is derived from it");
        return nullptr;
    }
    const std::u16string progId = progIds.isEmpty() ? std::u16string(OwnProgId) : progIds.constFirst().toStdU16String();
    if (!comserver::isValidProgId(progId)) {
        *error = QStringLiteral("not a valid ProgID: \"%1\"").arg(QStringView(progId).toString());
        return nullptr;
    }
    // The window's thread is a single-threaded apartment already (OLE drag and drop); without a
    // window this makes it one.
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        *error = QStringLiteral("COM cannot start");
        return nullptr;
    }
    auto serving = std::make_unique<ComServing>(progId);
    if (comserver::isRunning(progId)) {
        *error = QStringLiteral("%1 is already running").arg(serving->progId());
        return nullptr;
    }
    return serving;
}

} // namespace drawserver
