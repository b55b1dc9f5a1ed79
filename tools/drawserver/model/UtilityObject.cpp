/*
 * Serves the calls that show a prompt or ask the operator for a point or an entity. call() checks
 * the document, finds the member in the table and runs its handler. The asking members check their
 * arguments first, show the prompt, and hand awaitAnswer a function that builds the result when
 * the answer comes. Results that belong to an entity go back through the arguments, not the return
 * value.
 */
#include "model/Members.h"

namespace drawserver {

using ordanex::cad::DispatchPtr;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

class UtilityObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    ObjectKind objectKind() const override { return ObjectKind::Utility; }
    bool hasMember(std::u16string_view name) const override;

protected:
    Variant call(Call& c) override;

private:
    static const Member<UtilityObject> Members[];

    // Shows the prompt argument, if any, and returns its text.
    std::u16string promptOf(const Call& c, std::size_t index);
    Variant pickEntity(Call& c, bool subEntity);
    Variant getPoint(Call& c);
};

const Member<UtilityObject> UtilityObject::Members[] = {
    {u"PROMPT", MemberKind::Method, AnyKind,
     [](UtilityObject& u, Call& c) -> Variant {
         if (std::u16string text = c.required(0).toString(); !text.empty())
             u.session_.showPrompt(std::move(text));
         return {};
     }},
    {u"GETENTITY", MemberKind::Method, AnyKind, [](UtilityObject& u, Call& c) { return u.pickEntity(c, false); }},
    {u"GETSUBENTITY", MemberKind::Method, AnyKind, [](UtilityObject& u, Call& c) { return u.pickEntity(c, true); }},
    {u"GETPOINT", MemberKind::Method, AnyKind, [](UtilityObject& u, Call& c) { return u.getPoint(c); }},
};

Variant UtilityObject::call(Call& c)
{
    // Comes before the lookup, so a closed document is reported even for a name that does not
    // exist.
    doc();
    if (const auto* m = findMember(Members, c))
        return m->handler(*this, c);
    unknownMember(u"Utility", c);
}

std::u16string UtilityObject::promptOf(const Call& c, std::size_t index)
{
    const Variant& prompt = c.arg(index);
    if (prompt.isEmpty())
        return {};
    // A CAD command line shows nothing for an empty prompt, so nothing is listed.
    std::u16string text = prompt.toString();
    if (!text.empty())
        session_.showPrompt(text);
    return text;
}

Variant UtilityObject::getPoint(Call& c)
{
    std::optional<Point> base;
    // Checked before promptOf() below, so that a bad base point fails without a prompt being
    // shown.
    if (!c.arg(0).isEmpty())
        base = finitePoint(c.arg(0), "基点"); // a base point, if given, must be a point
    const PickRequest request{PickKind::Point, promptOf(c, 1), c.caller, base};
    return awaitAnswer(c, request, [](const PickAnswer& a, VariantArray&) -> Variant {
        switch (a.kind) {
        case PickAnswer::Kind::Point:
            return a.point;
        case PickAnswer::Kind::Cancel:
            // fail() does not return, so no case here runs into the next.
            fail(CancelText);
        case PickAnswer::Kind::Nothing:
            fail("点が指示されませんでした");
        default:
            fail("点を求めるプロンプトに点以外の応答がありました");
        }
    });
}

Variant UtilityObject::pickEntity(Call& c, bool subEntity)
{
    const std::size_t outs = subEntity ? 4 : 2;
    // Called for its check alone: with 2 outputs argument 1 must be there, with 4 argument 3. The
    // prompt text follows them, at index 2 or 4.
    c.required(outs - 1); // the out parameters come first
    const PickRequest request{subEntity ? PickKind::SubEntity : PickKind::Entity, promptOf(c, outs), c.caller};
    return awaitAnswer(c, request, [this, subEntity](const PickAnswer& a, VariantArray& args) -> Variant {
        // Asked for again, because the document may have been closed while the operator was
        // thinking.
        Document& d = doc();
        std::u16string handle;
        switch (a.kind) {
        case PickAnswer::Kind::Entity:
            handle = a.handle;
            break;
        case PickAnswer::Kind::Selection:
            // A selection will do as the answer when it holds exactly one entity.
            if (a.handles.size() != 1)
                fail("図形を 1 つ選ぶプロンプトに " + std::to_string(a.handles.size()) + " 個の選択がありました");
            handle = a.handles.front();
            break;
        case PickAnswer::Kind::Nothing:
            // An empty answer is no error: the caller gets a null object, and the other outputs
            // stay as they were passed.
            args[0] = DispatchPtr();
            return {};
        case PickAnswer::Kind::Cancel:
            fail(CancelText);
        case PickAnswer::Kind::Miss:
            fail(MissText);
        case PickAnswer::Kind::Point:
            fail("図形を選ぶプロンプトに点の応答がありました");
        }
        if (!subEntity) {
            const Entity& picked = d.drawing.pickTarget(handle, false);
            args[0] = entity(picked.handle);
            args[1] = d.drawing.pickPoint(picked);
            return {};
        }
        const NestedPick pick = d.drawing.resolvePick(handle);
        const Entity& picked = d.drawing.at(pick.entity);
        args[0] = entity(picked.handle);
        // The nested entity's point is in the coordinates of its block; the matrix takes it to
        // those of the drawing.
        args[1] = pick.matrix.apply(d.drawing.pickPoint(picked));
        // Four arrays of four numbers, row by row.
        VariantArray matrix;
        for (const auto& row : pick.matrix.m)
            matrix.push_back(VariantArray{row[0], row[1], row[2], row[3]});
        args[2] = matrix;
        // The block references it was picked in, innermost first; empty at the top level.
        if (pick.references.empty()) {
            args[3] = Variant();
        } else {
            VariantArray context;
            // The references are kept outermost first, so they are read from the back.
            for (auto it = pick.references.crbegin(); it != pick.references.crend(); ++it)
                context.emplace_back(entity(*it));
            args[3] = context;
        }
        return {};
    });
}

bool UtilityObject::hasMember(std::u16string_view name) const
{
    return tableHas(Members, upper(name));
}

} // namespace

std::shared_ptr<ServerObject> utilityObject(Session& session, std::shared_ptr<Document> document)
{
    return std::make_shared<UtilityObject>(session, std::move(document));
}

} // namespace drawserver
