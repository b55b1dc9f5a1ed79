/*
 * Works on the selection stored in the open document, so every object made for that document sees
 * the same set. Table handlers count, index, clear and erase it, and SELECTONSCREEN adds to it
 * from an operator's pick. That pick goes through awaitAnswer(), which either uses an answer at
 * hand or finishes the call later, in the callback given here. The selection holds handles, which
 * are turned into entities or objects only when needed.
 */
#include "model/Members.h"

#include <utility>

#include <unordered_set>

namespace drawserver {

using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

class SelectionSetObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    ObjectKind objectKind() const override { return ObjectKind::SelectionSet; }
    bool hasMember(std::u16string_view name) const override;

protected:
    Variant call(Call& c) override;

private:
    static const Member<SelectionSetObject> Members[];

    Variant selectOnScreen(Call& c);
};

// Only the entity type (group code 0) is filtered on; several patterns may be separated by
// commas inside one string.
std::optional<std::u16string> typeFilter(const Variant& types, const Variant& data)
{
    // Only when both are left out is there no filter. One without the other goes on to the
    // conversions and the count check below.
    if (types.isEmpty() && data.isEmpty())
        return std::nullopt;
    std::vector<int> codes;
    // The codes may come as a packed array of 16-bit integers or as an array of variants; both end
    // up as ints.
    if (types.type() == Variant::Type::Int16Array) {
        for (auto code : types.toInt16Array())
            codes.push_back(code);
    } else {
        for (const Variant& code : types.toArray())
            codes.push_back(code.toInt());
    }
    const VariantArray& values = data.toArray();
    if (codes.size() != values.size())
        fail("選択フィルタの型と値の数が合いません");
    std::u16string patterns;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] != 0)
            fail("選択フィルタのグループコード " + std::to_string(codes[i]) + " には対応していません");
        // Codes {0, 0} with the values "LINE" and "CIRCLE" give the single pattern string
        // "LINE,CIRCLE".
        if (i > 0)
            patterns += u',';
        patterns += values[i].toString();
    }
    return patterns;
}

const Member<SelectionSetObject> SelectionSetObject::Members[] = {
    {u"CLEAR", MemberKind::Method, AnyKind,
     [](SelectionSetObject& s, Call&) -> Variant {
         s.doc().selection.clear();
         return {};
     }},
    {u"COUNT", MemberKind::Get, AnyKind,
     [](SelectionSetObject& s, Call&) -> Variant { return std::int32_t(s.doc().selection.size()); }},
    {u"ITEM", MemberKind::Method, AnyKind,
     [](SelectionSetObject& s, Call& c) -> Variant {
         const Document& d = s.doc();
         const int i = c.required(0).toInt();
         if (i < 0 || std::size_t(i) >= d.selection.size())
             fail("選択セットに " + std::to_string(i) + " 番目の図形はありません");
         return s.entity(d.selection[std::size_t(i)]);
     }},
    {u"ERASE", MemberKind::Method, AnyKind,
     [](SelectionSetObject& s, Call&) -> Variant {
         Document& d = s.doc();
         // Entities erased meanwhile by other means are gone already.
         Handles present;
         for (const std::u16string& h : d.selection)
             if (std::as_const(d.drawing).find(h))
                 present.push_back(h);
         d.drawing.erase(present);
         d.selection.clear();
         return {};
     }},
    {u"SELECTONSCREEN", MemberKind::Method, AnyKind,
     [](SelectionSetObject& s, Call& c) { return s.selectOnScreen(c); }},
};

Variant SelectionSetObject::call(Call& c)
{
    // Called for its check alone, so that any member, even an unknown one, fails first on a closed
    // document.
    doc();
    if (const auto* m = findMember(Members, c))
        return m->handler(*this, c);
    unknownMember(u"SelectionSet", c);
}

Variant SelectionSetObject::selectOnScreen(Call& c)
{
    // Read before the prompt opens, so a bad filter fails without asking the operator. The
    // callback keeps its own copy because the Call may be gone when the answer comes.
    const auto filter = typeFilter(c.arg(0), c.arg(1));
    return awaitAnswer(c, {PickKind::Selection, {}, c.caller},
                       [this, filter](const PickAnswer& a, VariantArray&) -> Variant {
                           // Checked again, as the document may have been closed while the prompt
                           // was waiting. The bare `this` stays valid because awaitAnswer() holds
                           // a shared pointer to the object until then.
                           Document& d = doc();
                           Handles handles;
                           switch (a.kind) {
                           case PickAnswer::Kind::Selection:
                               handles = a.handles;
                               break;
                           case PickAnswer::Kind::Entity:
                               handles = {a.handle};
                               break;
                           case PickAnswer::Kind::Nothing:
                               // An answer of nothing is no error: the call succeeds and the
                               // selection stays as it was.
                               return {};
                           case PickAnswer::Kind::Cancel:
                               fail(CancelText);
                           case PickAnswer::Kind::Point:
                           case PickAnswer::Kind::Miss:
                               fail("図形を選択するプロンプトに点の応答がありました");
                           }
                           // Seeded with the current selection, so picks add to it without
                           // repeats: [A] with the picks A, B, B becomes [A, B]. The set only
                           // tests membership; the vector keeps the order.
                           std::unordered_set<std::u16string> selected(d.selection.cbegin(), d.selection.cend());
                           for (const std::u16string& h : handles) {
                               const Entity& e = std::as_const(d.drawing).pickTarget(h, false);
                               if (filter && !matchesTypeFilter(*filter, e.kind))
                                   continue;
                               // Uses the handle of the entity found, not the one answered, which
                               // may be a path through block references.
                               if (selected.insert(e.handle).second)
                                   d.selection.push_back(e.handle);
                           }
                           return {};
                       });
}

bool SelectionSetObject::hasMember(std::u16string_view name) const
{
    return tableHas(Members, upper(name));
}

} // namespace

std::shared_ptr<ServerObject> selectionSetObject(Session& session, std::shared_ptr<Document> document)
{
    // Shared ownership is required here: awaitAnswer() calls shared_from_this().
    return std::make_shared<SelectionSetObject>(session, std::move(document));
}

} // namespace drawserver
