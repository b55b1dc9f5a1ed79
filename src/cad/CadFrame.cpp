/*
 * Takes a drawing operation through a fixed sequence and looks up its variations in a table, so a
 * new operation needs a row there as well as an enum value. The caller supplies two callbacks:
 * gather decides whether the CAD application is approached at all, and body does the drawing on
 * the active document. Errors from the body become an outcome, while errors from the steps before
 * it leave run at once, before the main window is restored.
 */
#include "cad/CadFrame.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace ordanex::cad {

namespace {

using enum CadOperation;
using enum Minimize;

constexpr bool Yes = true;
constexpr bool No = false;

// clang-format off
constexpr FrameRule Rules[] = {
//   operation           minimise     Esc again  200 ms after  finish     restore
//                                    in body    final Esc     protected  at end
    {OneLineText,        WhenAsked,   Yes,       Yes,          No,        Yes},
    {PourAllLines,       WhenAsked,   No,        No,           Yes,       Yes},
    {PourOneLine,        WhenAsked,   No,        No,           Yes,       Yes},
    {Replace,            Always,      No,        No,           Yes,       Yes},
    {ReferenceCopyCell,  Always,      No,        No,           No,        Yes},
    {ReferenceCopyRow,   Always,      No,        No,           Yes,       Yes},
    {PolylineToText,     Never,       No,        No,           Yes,       No },
    {CellTextsCell,      Always,      Yes,       Yes,          No,        Yes},
    {CellTextsRow,       Always,      Yes,       No,           Yes,       Yes},
};
// clang-format on

constexpr std::chrono::milliseconds SettleAfterFinish{200};

} // namespace

std::span<const FrameRule> frameRules()
{
    return Rules;
}

const FrameRule& frameRule(CadOperation operation)
{
    const auto* rule =
        std::find_if(std::begin(Rules), std::end(Rules), [&](const FrameRule& r) { return r.operation == operation; });
    if (rule == std::end(Rules))
        throw std::logic_error("no frame rule for this operation");
    return *rule;
}

FrameOutcome CadFrame::run(CadOperation operation, bool minimizeWindow, const Gather& gather, const Body& body)
{
    const FrameRule& rule = frameRule(operation);
    // WhenAsked follows the caller's flag; Always and Never disregard it.
    if (rule.minimize == Always || (rule.minimize == WhenAsked && minimizeWindow))
        mainWindow_.minimize();

    // The outcome is moved on as each stage is reached, so it names where the run ended. A missing
    // gather counts as having something to write.
    FrameOutcome outcome = FrameOutcome::NothingToWrite;
    if (!gather || gather()) {
        outcome = FrameOutcome::NotAvailable;
        if (connection_.CadIsAvailable()) {
            const CadApplication app = connection_.AttachToCad();
            // Fetched before the window is activated, so a failure here leaves the CAD window
            // untouched.
            CadDocument document = app.ActiveDocument();
            connection_.ActivateCadWindow(app);

            outcome = runBody(rule, app, document, body) ? FrameOutcome::Done : FrameOutcome::BodyFailed;
            const auto finish = [&] {
                if (connection_.FinishInCad(app) && rule.waitAfterFinish)
                    connection_.windows().sleep(SettleAfterFinish);
            };
            if (rule.finishProtected) {
                // The body has already run, so an error here must neither change the outcome nor
                // skip the restore below.
                try {
                    finish();
                } catch (const std::exception&) {}
            } else {
                finish();
            }
        }
    }

    // Also reached when nothing was gathered or no CAD application was available, so a window
    // minimised above comes back.
    if (rule.restoreAtEnd)
        mainWindow_.showNormal();
    return outcome;
}

bool CadFrame::runBody(const FrameRule& rule, const CadApplication& app, CadDocument& document, const Body& body)
{
    bool completed = true;
    try {
        // Inside the try, so an error from this Esc skips the body and gives BodyFailed.
        if (rule.escapeAgain)
            connection_.FinishInCad(app);
        if (body)
            body(document);
    } catch (const std::exception&) {
        completed = false;
    }
    // A group the body opened and did not close would stay open in the CAD application's undo
    // history; close it, as well as the CAD application lets us.
    while (document.openUndoGroups() > 0) {
        try {
            document.EndUndoMark();
        } catch (const std::exception&) {
            // Trying again after a refusal could loop forever, as the count might never reach
            // zero.
            break;
        }
    }
    return completed;
}

} // namespace ordanex::cad
