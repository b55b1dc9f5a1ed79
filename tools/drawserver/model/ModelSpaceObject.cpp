/*
 * Offers the entities of the open drawing as a collection that can be added to, counted and
 * indexed. Each call checks the document through doc() before it looks for the name in the static
 * table, so a closed document is reported ahead of an unknown member. Entities go out as objects
 * made from their handles, not as the entity data itself.
 */
#include "model/Members.h"

namespace drawserver {

using ordanex::cad::Variant;

namespace {

class ModelSpaceObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    ObjectKind objectKind() const override { return ObjectKind::ModelSpace; }
    bool hasMember(std::u16string_view name) const override;

protected:
    Variant call(Call& c) override;

private:
    struct Target {
        const ModelSpaceObject& self;
        Document& d;
    };
    static const Member<Target> Members[];
};

const Member<ModelSpaceObject::Target> ModelSpaceObject::Members[] = {
    {u"ADDTEXT", MemberKind::Method, AnyKind,
     [](Target& t, Call& c) -> Variant {
         Entity e;
         e.kind = EntityKind::Text;
         e.text = c.required(0).toString();
         e.insertion = finitePoint(c.required(1), "挿入点");
         e.height = positive(c.required(2), "文字高さ");
         // The three arguments have been converted and checked by now, so a bad point or height
         // fails before anything is added to the drawing.
         return t.self.entity(t.d.drawing.add(std::move(e)));
     }},
    {u"COUNT", MemberKind::Get, AnyKind,
     [](Target& t, Call&) -> Variant { return std::int32_t(t.d.drawing.order().size()); }},
    {u"ITEM", MemberKind::Method, AnyKind,
     [](Target& t, Call& c) -> Variant {
         const int i = c.required(0).toInt();
         // Indexes count from zero: with three entities 0 to 2 are valid, while -1 and 3 fail.
         if (i < 0 || std::size_t(i) >= t.d.drawing.order().size())
             fail("モデル空間に " + std::to_string(i) + " 番目の図形はありません");
         return t.self.entity(t.d.drawing.order()[std::size_t(i)]);
     }},
};

Variant ModelSpaceObject::call(Call& c)
{
    Target t{*this, doc()};
    if (const auto* m = findMember(Members, c))
        return m->handler(t, c);
    unknownMember(u"ModelSpace", c);
}

bool ModelSpaceObject::hasMember(std::u16string_view name) const
{
    return tableHas(Members, upper(name));
}

} // namespace

std::shared_ptr<ServerObject> modelSpaceObject(Session& session, std::shared_ptr<Document> document)
{
    return std::make_shared<ModelSpaceObject>(session, std::move(document));
}

} // namespace drawserver
