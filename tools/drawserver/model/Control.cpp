/*
 * Carries out the control commands by passing them on to the session, the input queue, the call
 * gate and the services. One table declares each command's name, arguments, answer and handler;
 * ControlObject::invoke finds the entry by name, shapes the raw arguments as declared and runs the
 * handler on the shared Control. Commands that replace, close or edit the drawing notify the
 * services afterwards.
 */
#include "model/Control.h"

#include "cad/AutomationError.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace drawserver {

using ordanex::cad::AutomationError;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

// Returns the number itself, so that it can wrap a value where it is used, and fails on NaN or
// infinity.
double finite(double d)
{
    if (!std::isfinite(d))
        fail("座標は有限の数です");
    return d;
}

} // namespace

Document& Control::document()
{
    if (!session_.document())
        fail("開いている図面がありません");
    return *session_.document();
}

void Control::pickEntity(const std::u16string& handle)
{
    // Called only for its failure: a path that leads to no entity is refused before anything is
    // queued. The resolved pick is dropped and the path is queued as given.
    document().drawing.resolvePick(handle);
    input_.queue({PickAnswer::Kind::Entity, handle, {}, {}});
}

void Control::pickPoint(const std::vector<double>& xyz)
{
    if ((xyz.size() != 2 && xyz.size() != 3)
        || !std::all_of(xyz.begin(), xyz.end(), [](double d) { return std::isfinite(d); }))
        fail("点は 2 つか 3 つの有限の数です");
    input_.queue({PickAnswer::Kind::Point, {}, {xyz[0], xyz[1], xyz.size() == 3 ? xyz[2] : 0.0}, {}});
}

void Control::select(const Handles& handles)
{
    // All handles are checked before the single queue() call, so a bad one leaves no partial
    // selection behind. An empty list skips the check and queues an empty selection, even with no
    // drawing open.
    for (const std::u16string& handle : handles)
        document().drawing.resolvePick(handle);
    input_.queue({PickAnswer::Kind::Selection, {}, {}, handles});
}

void Control::cancel()
{
    input_.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
}

void Control::nothing()
{
    input_.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
}

void Control::miss()
{
    input_.queue({PickAnswer::Kind::Miss, {}, {}, {}});
}

std::u16string Control::drawing()
{
    return services_.drawingJson(document());
}

int Control::undoGroups()
{
    return document().undoGroups();
}

int Control::openUndoGroups()
{
    return document().openUndoGroups();
}

void Control::undo()
{
    Document& d = document();
    try {
        // Document::undo() ends the running step before it can fail, so the services are told on
        // failure too, and the error then goes on to the caller.
        d.undo();
    } catch (...) {
        services_.drawingChanged();
        throw;
    }
    services_.drawingChanged();
}

void Control::refuseCall(std::u16string member, std::uint32_t after)
{
    // Limited before the conversion, because the gate takes a negative count for no refusal:
    // 4294967295 would otherwise turn into -1.
    gate_.refuseCall(std::move(member), int(std::min<std::uint32_t>(after, INT_MAX)));
}

void Control::newDrawing()
{
    session_.newDrawing();
    services_.drawingChanged();
}

void Control::open(const std::u16string& path)
{
    try {
        services_.open(session_, path);
    } catch (...) {
        services_.drawingChanged();
        throw;
    }
    services_.drawingChanged();
}

void Control::save(const std::u16string& path)
{
    services_.save(session_, path);
}

void Control::close()
{
    session_.close();
    services_.drawingChanged();
}

void Control::setVariable(const std::u16string& name, Variant value)
{
    // The qualified name is needed, since this member function hides the free function of the same
    // name.
    drawserver::setVariable(document().variables, name, std::move(value));
}

std::u16string Control::addText(const std::u16string& handle, const std::u16string& text, double x, double y,
                                double height)
{
    Entity e;
    e.kind = EntityKind::Text;
    e.handle = handle;
    e.text = text;
    // The numbers are checked before the document is asked for, so a bad coordinate is reported
    // even when no drawing is open.
    e.insertion = {finite(x), finite(y), 0};
    e.alignmentPoint = e.insertion;
    e.height = finite(height);
    // The handle comes back as stored, which can differ from the one given: 0a1f returns as A1F.
    std::u16string added = document().drawing.add(std::move(e));
    services_.drawingChanged();
    return added;
}

// --- the commands by name

namespace {

class ControlObject final : public ordanex::cad::Dispatch {
public:
    // Keeps a plain reference, so the Control must outlive the objects made from it.
    explicit ControlObject(Control& control) : control_(control) {}

    Variant invoke(std::u16string_view member, ordanex::cad::InvokeKind, VariantArray& args) override;

private:
    Control& control_;
};

// Negative values become 0. RefuseCall uses this for its count as well, so -1 there refuses the
// very next matching call instead of switching the refusal off.
std::uint32_t milliseconds(const Variant& v)
{
    return std::uint32_t(std::clamp(v.toInt(), 0, INT_MAX));
}

Variant strings(const std::vector<std::u16string>& list)
{
    VariantArray items;
    items.reserve(list.size());
    for (const std::u16string& s : list)
        items.emplace_back(s);
    return items;
}

Variant ControlObject::invoke(std::u16string_view member, ordanex::cad::InvokeKind, VariantArray& args)
{
    const std::u16string name = upper(member);
    for (const ControlCommand& command : controlCommands()) {
        if (upper(command.name) != name)
            continue;
        // A point comes as its numbers, the last arguments.
        std::size_t least = 0;
        for (const ControlArgument& a : command.arguments)
            least += a.value == ControlValue::Point ? 2 : 1;
        // A point counts as two because z may be left out: PickPoint with one number fails here,
        // with two it passes.
        if (args.size() < least)
            fail(utf8(member) + " の引数が足りません");
        VariantArray in;
        // A point takes the arguments from its index to the end, so it has to be the last one
        // declared. PickPoint called with 1, 2, 3 hands its handler one array of three numbers.
        // For other commands, arguments beyond the declared ones are ignored.
        for (std::size_t i = 0; i < command.arguments.size(); ++i)
            in.push_back(command.arguments[i].value == ControlValue::Point
                             ? Variant(VariantArray(args.begin() + std::ptrdiff_t(i), args.end()))
                             : args[i]);
        return command.run(control_, in);
    }
    throw AutomationError("制御オブジェクトに " + utf8(member) + " というメンバーはありません",
                          AutomationError::Kind::UnknownMember);
}

} // namespace

// Built on the first call and kept until the program ends, so references to it stay valid.
// Handlers read their arguments by position, so a change in the declared order must be made in the
// handler too.
const std::vector<ControlCommand>& controlCommands()
{
    using V = ControlValue;
    using A = const VariantArray&;
    // clang-format off
    static const std::vector<ControlCommand> table{
        {u"PickEntity", {{"handle", V::Text}}, {}, [](Control& c, A a) { c.pickEntity(a[0].toString()); return Variant(); }},
        {u"PickPoint", {{"xyz", V::Point}}, {}, [](Control& c, A a) {
             std::vector<double> xyz;
             for (const Variant& v : a[0].toArray())
                 xyz.push_back(v.toDouble());
             c.pickPoint(xyz);
             return Variant();
         }},
        {u"Select", {{"handles", V::Texts}}, {}, [](Control& c, A a) {
             Handles handles;
             for (const Variant& h : a[0].toArray())
                 handles.push_back(h.toString());
             c.select(handles);
             return Variant();
         }},
        {u"Cancel", {}, {}, [](Control& c, A) { c.cancel(); return Variant(); }},
        {u"Nothing", {}, {}, [](Control& c, A) { c.nothing(); return Variant(); }},
        {u"Miss", {}, {}, [](Control& c, A) { c.miss(); return Variant(); }},
        {u"Drawing", {}, V::Text, [](Control& c, A) { return Variant(c.drawing()); }},
        {u"Prompts", {}, V::Texts, [](Control& c, A) { return strings(c.prompts()); }},
        {u"UndoGroups", {}, V::Integer, [](Control& c, A) { return Variant(std::int32_t(c.undoGroups())); }},
        {u"OpenUndoGroups", {}, V::Integer, [](Control& c, A) { return Variant(std::int32_t(c.openUndoGroups())); }},
        {u"Undo", {}, {}, [](Control& c, A) { c.undo(); return Variant(); }},
        {u"SetBusy", {{"ms", V::Count}}, {}, [](Control& c, A a) { c.setBusy(milliseconds(a[0])); return Variant(); }},
        {u"SetRejecting", {{"ms", V::Count}}, {}, [](Control& c, A a) { c.setRejecting(milliseconds(a[0])); return Variant(); }},
        {u"RefuseCall", {{"member", V::Text}, {"after", V::Count}}, {}, [](Control& c, A a) {
             c.refuseCall(a[0].toString(), milliseconds(a[1]));
             return Variant();
         }},
        {u"New", {}, {}, [](Control& c, A) { c.newDrawing(); return Variant(); }},
        {u"Open", {{"path", V::Text}}, {}, [](Control& c, A a) { c.open(a[0].toString()); return Variant(); }},
        {u"Save", {{"path", V::Text}}, {}, [](Control& c, A a) { c.save(a[0].toString()); return Variant(); }},
        {u"Close", {}, {}, [](Control& c, A) { c.close(); return Variant(); }},
        {u"SetVariable", {{"name", V::Text}, {"value", V::Any}}, {}, [](Control& c, A a) {
             c.setVariable(a[0].toString(), a[1]);
             return Variant();
         }},
        {u"AddText", {{"handle", V::Text}, {"text", V::Text}, {"x", V::Number}, {"y", V::Number}, {"height", V::Number}},
         V::Text, [](Control& c, A a) {
             return Variant(c.addText(a[0].toString(), a[1].toString(), a[2].toDouble(), a[3].toDouble(), a[4].toDouble()));
         }},
        {u"Quit", {}, {}, [](Control& c, A) { c.quit(); return Variant(); }},
    };
    // clang-format on
    return table;
}

std::shared_ptr<ordanex::cad::Dispatch> controlObject(Control& control)
{
    return std::make_shared<ControlObject>(control);
}

} // namespace drawserver
