#include "model/Control.h"

#include "cad/AutomationError.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace drawserver {

using ordanex::cad::AutomationError;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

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
        d.undo();
    } catch (...) {
        services_.drawingChanged();
        throw;
    }
    services_.drawingChanged();
}

void Control::refuseCall(std::u16string member, std::uint32_t after)
{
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
    document().variables[upper(name)] = std::move(value);
}

std::u16string Control::addText(const std::u16string& handle, const std::u16string& text, double x, double y,
                                double height)
{
    Entity e;
    e.kind = EntityKind::Text;
    e.handle = handle;
    e.text = text;
    e.insertion = {finite(x), finite(y), 0};
    e.alignmentPoint = e.insertion;
    e.height = finite(height);
    std::u16string added = document().drawing.add(std::move(e));
    services_.drawingChanged();
    return added;
}

// --- the commands by name

namespace {

class ControlObject final : public ordanex::cad::Dispatch {
public:
    explicit ControlObject(Control& control) : control_(control) {}

    Variant invoke(std::u16string_view member, ordanex::cad::InvokeKind, VariantArray& args) override;

private:
    Control& control_;
};

struct Command {
    std::u16string_view name; // upper case
    std::size_t arguments;    // at least
    std::function<Variant(Control&, const VariantArray&)> run;
};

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

const std::vector<Command>& commands()
{
    // clang-format off
    static const std::vector<Command> table{
        {u"PICKENTITY", 1, [](Control& c, const VariantArray& a) { c.pickEntity(a[0].toString()); return Variant(); }},
        {u"PICKPOINT", 2, [](Control& c, const VariantArray& a) {
             std::vector<double> xyz;
             for (const Variant& v : a)
                 xyz.push_back(v.toDouble());
             c.pickPoint(xyz);
             return Variant();
         }},
        {u"SELECT", 1, [](Control& c, const VariantArray& a) {
             Handles handles;
             for (const Variant& h : a[0].toArray())
                 handles.push_back(h.toString());
             c.select(handles);
             return Variant();
         }},
        {u"CANCEL", 0, [](Control& c, const VariantArray&) { c.cancel(); return Variant(); }},
        {u"NOTHING", 0, [](Control& c, const VariantArray&) { c.nothing(); return Variant(); }},
        {u"MISS", 0, [](Control& c, const VariantArray&) { c.miss(); return Variant(); }},
        {u"DRAWING", 0, [](Control& c, const VariantArray&) { return Variant(c.drawing()); }},
        {u"PROMPTS", 0, [](Control& c, const VariantArray&) { return strings(c.prompts()); }},
        {u"UNDOGROUPS", 0, [](Control& c, const VariantArray&) { return Variant(std::int32_t(c.undoGroups())); }},
        {u"OPENUNDOGROUPS", 0, [](Control& c, const VariantArray&) { return Variant(std::int32_t(c.openUndoGroups())); }},
        {u"UNDO", 0, [](Control& c, const VariantArray&) { c.undo(); return Variant(); }},
        {u"SETBUSY", 1, [](Control& c, const VariantArray& a) { c.setBusy(milliseconds(a[0])); return Variant(); }},
        {u"SETREJECTING", 1, [](Control& c, const VariantArray& a) { c.setRejecting(milliseconds(a[0])); return Variant(); }},
        {u"REFUSECALL", 2, [](Control& c, const VariantArray& a) { c.refuseCall(a[0].toString(), milliseconds(a[1])); return Variant(); }},
        {u"NEW", 0, [](Control& c, const VariantArray&) { c.newDrawing(); return Variant(); }},
        {u"OPEN", 1, [](Control& c, const VariantArray& a) { c.open(a[0].toString()); return Variant(); }},
        {u"SAVE", 1, [](Control& c, const VariantArray& a) { c.save(a[0].toString()); return Variant(); }},
        {u"CLOSE", 0, [](Control& c, const VariantArray&) { c.close(); return Variant(); }},
        {u"SETVARIABLE", 2, [](Control& c, const VariantArray& a) { c.setVariable(a[0].toString(), a[1]); return Variant(); }},
        {u"ADDTEXT", 5, [](Control& c, const VariantArray& a) {
             return Variant(c.addText(a[0].toString(), a[1].toString(), a[2].toDouble(), a[3].toDouble(), a[4].toDouble()));
         }},
        {u"QUIT", 0, [](Control& c, const VariantArray&) { c.quit(); return Variant(); }},
    };
    // clang-format on
    return table;
}

Variant ControlObject::invoke(std::u16string_view member, ordanex::cad::InvokeKind, VariantArray& args)
{
    const std::u16string name = upper(member);
    for (const Command& command : commands()) {
        if (command.name != name)
            continue;
        if (args.size() < command.arguments)
            fail(utf8(member) + " の引数が足りません");
        return command.run(control_, args);
    }
    throw AutomationError("制御オブジェクトに " + utf8(member) + " というメンバーはありません",
                          AutomationError::Kind::UnknownMember);
}

} // namespace

std::shared_ptr<ordanex::cad::Dispatch> controlObject(Control& control)
{
    return std::make_shared<ControlObject>(control);
}

} // namespace drawserver
