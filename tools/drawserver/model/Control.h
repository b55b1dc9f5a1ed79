#pragma once

#include "cad/Dispatch.h"
#include "model/CallGate.h"
#include "model/InputSource.h"
#include "model/Session.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drawserver {

// What the serving side lends the control commands: drawing files, the end of the server, and a word
// after a command changed the drawing, so that a window can follow.
class ControlServices {
public:
    virtual ~ControlServices() = default;
    // The drawing as JSON (tools/drawserver/README.md).
    virtual std::u16string drawingJson(const Document& document) = 0;
    // Open and save fail with the reason; a failed open leaves the open drawing.
    virtual void open(Session& session, const std::u16string& path) = 0;
    virtual void save(const Session& session, const std::u16string& path) = 0;
    virtual void quit() = 0;
    virtual void drawingChanged() {}
};

// The calls tests and scripts make beside the automation model, the same on every host: answers
// for the coming prompts, what the server shows, a busy, unwilling or refusing server, drawings
// to work on, and the end of the server. A refused command throws ordanex::cad::AutomationError
// with its reason.
class Control {
public:
    Control(Session& session, ScriptedInput& input, CallGate& gate, ControlServices& services)
        : session_(session), input_(input), gate_(gate), services_(services)
    {}

    // Answers queued for the coming prompts; a pick naming nothing in the open drawing is refused.
    void pickEntity(const std::u16string& handle);
    // Two or three finite numbers; z defaults to 0.
    void pickPoint(const std::vector<double>& xyz);
    void select(const Handles& handles);
    void cancel();
    void nothing();
    void miss();

    std::u16string drawing();
    const std::vector<std::u16string>& prompts() const { return session_.prompts(); }
    int undoGroups();
    int openUndoGroups();
    void undo();

    void setBusy(std::uint32_t ms) { gate_.setBusy(ms); }
    void setRejecting(std::uint32_t ms) { gate_.setRejecting(ms); }
    void refuseCall(std::u16string member, std::uint32_t after);

    void newDrawing();
    void open(const std::u16string& path);
    void save(const std::u16string& path);
    void close();
    void setVariable(const std::u16string& name, ordanex::cad::Variant value);
    // A single-line text, left-aligned; its handle (a new one when `handle` is empty).
    std::u16string addText(const std::u16string& handle, const std::u16string& text, double x, double y, double height);
    void quit() { services_.quit(); }

private:
    Document& document();

    Session& session_;
    ScriptedInput& input_;
    CallGate& gate_;
    ControlServices& services_;
};

// What a control command takes and answers. Each way of serving maps them to its own types (the
// bus: s, as, u, i, d, ad, v).
enum class ControlValue { Text, Texts, Count, Integer, Number, Point, Any };

struct ControlArgument {
    std::string_view name;
    ControlValue value;
};

// One control command, declared once for every way it is served. `run` takes one value per
// argument: a text, an array of texts, a count or integer as Int32, a number, a point as an array
// of numbers, any value; it answers with a value of the kind `answer` names.
struct ControlCommand {
    std::u16string_view name; // as the bus names it
    std::vector<ControlArgument> arguments;
    std::optional<ControlValue> answer;
    ordanex::cad::Variant (*run)(Control&, const ordanex::cad::VariantArray&);
};

const std::vector<ControlCommand>& controlCommands();

// The commands as an automation object for hosts that serve objects: members by name in any
// letter case, with a point as x, y[, z] and handles as an array of strings.
std::shared_ptr<ordanex::cad::Dispatch> controlObject(Control& control);

} // namespace drawserver
