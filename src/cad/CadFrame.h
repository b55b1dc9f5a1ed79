#pragma once

#include "cad/CadConnection.h"
#include "cad/CadInterface.h"

#include <functional>
#include <span>

namespace ordanex::cad {

// The drawing operations; each runs the same frame with its own rule. The main window's
// handlers name which one they start.
enum class CadOperation {
    OneLineText,       // a new one-line text at a picked point
    PourAllLines,      // every work line into picked texts or frames, one after another
    PourOneLine,       // the current work line into a picked text or frame
    Replace,           // picked texts take the chosen cell, or the chosen row's cells
    ReferenceCopyCell, // a picked reference text copied to a new place with the chosen cell
    ReferenceCopyRow,  // picked reference texts copied with the chosen row's cells
    PolylineToText,    // a picked frame polyline replaced by a text fitted into it
    CellTextsCell,     // new texts on a picked point grid from the chosen cell
    CellTextsRow,      // new texts on a picked point grid from the chosen row's cells
};

// WhenAsked: when the caller asks for it (the main window's setting).
enum class Minimize { WhenAsked, Always, Never };

// How one operation deviates from the common frame.
struct FrameRule {
    CadOperation operation;
    Minimize minimize;
    bool escapeAgain;     // Esc once more at the start of the body
    bool waitAfterFinish; // 200 ms after the Esc of FinishInCad
    bool finishProtected; // a failing FinishInCad is ignored
    bool restoreAtEnd;    // the main window is set back to normal
};

std::span<const FrameRule> frameRules();
const FrameRule& frameRule(CadOperation operation);

// The tool's main window as the frame sees it.
class MainWindowControl {
public:
    virtual ~MainWindowControl() = default;
    virtual void minimize() = 0;
    virtual void showNormal() = 0;
};

enum class FrameOutcome {
    NothingToWrite, // gather found nothing
    NotAvailable,   // CadIsAvailable was false
    Done,           // the body ran to its end
    BodyFailed,     // the body ended with an error, silently
};

// Runs a drawing operation: minimise by rule, gather, find and attach to the CAD application,
// activate its window, run the body protected, finish in the CAD window, restore by rule.
// Errors of gather, of finding, attaching and activating, and of an unprotected FinishInCad
// propagate to the caller's guard; the main window then stays as it is.
class CadFrame {
public:
    // Returns whether there is something to write.
    using Gather = std::function<bool()>;
    using Body = std::function<void(CadDocument& document)>;

    CadFrame(CadConnection& connection, MainWindowControl& mainWindow)
        : connection_(connection), mainWindow_(mainWindow)
    {}

    FrameOutcome run(CadOperation operation, bool minimizeWindow, const Gather& gather, const Body& body);

private:
    bool runBody(const FrameRule& rule, const CadApplication& app, CadDocument& document, const Body& body);

    CadConnection& connection_;
    MainWindowControl& mainWindow_;
};

} // namespace ordanex::cad
