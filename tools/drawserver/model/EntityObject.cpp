/*
 * Presents one drawing entity, known only by its handle, as an automation object whose members are
 * read, set and called by name. A call first makes sure that the document is still the session's
 * open one, then looks the entity up and searches a static table for a row that fits the name, the
 * way of calling and the entity's kind. The row's handler gets the object, the document and the
 * entity together in a Target. Handlers that yield other entities wrap their handles in new
 * objects of this same class.
 */
#include "model/Members.h"

#include <utility>

namespace drawserver {

using ordanex::cad::Variant;
using ordanex::cad::VariantArray;
using K = EntityKind;

namespace {

class EntityObject final : public DocumentPart {
public:
    EntityObject(Session& session, std::shared_ptr<Document> document, std::u16string handle)
        : DocumentPart(session, std::move(document)), handle_(std::move(handle))
    {}

    ObjectKind objectKind() const override { return ObjectKind::Entity; }
    std::u16string handle() const override { return handle_; }
    bool hasMember(std::u16string_view name) const override;

protected:
    Variant call(Call& c) override;

private:
    // Built in call() for a single invocation. Its references are meant to last only while the
    // handler runs, so a handler must not keep them.
    struct Target {
        const EntityObject& self;
        Document& d;
        Entity& e;
    };
    static const Member<Target> Members[];

    std::u16string handle_;
};

constexpr KindSet Any = AnyKind;
// Kind sets are bit masks: OR joins them here and findMember() tests them with AND. Textual is
// these three kinds plus MText, and Placed is Textual plus BlockReference, so five kinds.
constexpr KindSet SingleLine = kindsOf({K::Text, K::Attribute, K::AttributeDefinition});
constexpr KindSet Textual = SingleLine | kindsOf(K::MText);
constexpr KindSet Placed = Textual | kindsOf(K::BlockReference);
constexpr KindSet Tagged = kindsOf({K::Attribute, K::AttributeDefinition});
constexpr KindSet Block = kindsOf(K::BlockReference);

// A single-line text places itself again after a change of what it is aligned by.
void placeAgain(Entity& e)
{
    // MText comes here too, through the TEXTSTRING, HEIGHT and ROTATION rows, and is left as it
    // is.
    if (isSingleLineText(e.kind))
        text::place(e);
}

} // namespace

// clang-format off
const Member<EntityObject::Target> EntityObject::Members[] = {
    {u"ENTITYNAME", MemberKind::Get, Any, [](Target& t, Call&) -> Variant { return std::u16string(entityName(t.e.kind)); }},
    {u"OBJECTNAME", MemberKind::Get, Any, [](Target& t, Call&) -> Variant { return std::u16string(entityName(t.e.kind)); }},
    {u"HANDLE", MemberKind::Get, Any, [](Target& t, Call&) -> Variant { return t.e.handle; }},
    {u"UPDATE", MemberKind::Method, Any, [](Target&, Call&) -> Variant { return {}; }},
    {u"ERASE", MemberKind::Method, Any, [](Target& t, Call&) -> Variant {
         // The entity behind t.e goes with this step, so the handler works from the object's own
         // handle and does not touch t.e afterwards.
         t.d.drawing.erase(t.self.handle_);
         return {};
     }},
    {u"COPY", MemberKind::Method, Any, [](Target& t, Call&) -> Variant { return t.self.entity(t.d.drawing.copy(t.self.handle_)); }},
    {u"MOVE", MemberKind::Method, Any, [](Target& t, Call& c) -> Variant {
         // Both points are converted and checked before move() runs, so a NaN in the second one
         // leaves the entity where it was.
         t.d.drawing.move(t.self.handle_, finitePoint(c.required(0), "基点"), finitePoint(c.required(1), "移動先"));
         return {};
     }},
    {u"GETBOUNDINGBOX", MemberKind::Method, Any, [](Target& t, Call& c) -> Variant {
         // Asking for index 1 proves that there are at least two arguments, which keeps both
         // writes below in range. What is written to c.args goes back to the caller when the call
         // succeeds.
         c.required(1); // both corners are out parameters
         const Box box = t.d.drawing.boundingBox(t.e);
         c.args[0] = box.min;
         c.args[1] = box.max;
         return {};
     }},
    {u"TEXTSTRING", MemberKind::Get, Textual, [](Target& t, Call&) -> Variant { return t.e.text; }},
    {u"TEXTSTRING", MemberKind::Put, Textual, [](Target& t, Call& c) -> Variant {
         t.e.text = c.required(0).toString();
         placeAgain(t.e);
         return {};
     }},
    {u"INSERTIONPOINT", MemberKind::Get, Placed, [](Target& t, Call&) -> Variant { return t.e.insertion; }},
    {u"INSERTIONPOINT", MemberKind::Put, Placed, [](Target& t, Call& c) -> Variant {
         const Point to = finitePoint(c.required(0), "挿入点");
         // Setting the point is a move by the difference: going from (1, 2, 0) to (5, 2, 0) shifts
         // the entity by 4 along x.
         t.d.drawing.move(t.self.handle_, t.e.insertion, to);
         return {};
     }},
    {u"HEIGHT", MemberKind::Get, Textual, [](Target& t, Call&) -> Variant { return t.e.height; }},
    {u"HEIGHT", MemberKind::Put, Textual, [](Target& t, Call& c) -> Variant {
         // positive() throws before the assignment, so a height of 0 or -3 leaves the old height
         // and placement in force.
         t.e.height = positive(c.required(0), "文字高さ");
         placeAgain(t.e);
         return {};
     }},
    {u"ROTATION", MemberKind::Get, Textual | Block, [](Target& t, Call&) -> Variant { return t.e.rotation; }},
    {u"ROTATION", MemberKind::Put, Textual, [](Target& t, Call& c) -> Variant {
         // Zero and negative angles pass; infinity and NaN are refused. A block reference has a
         // row for reading its rotation but none for setting it, so a put on one ends in
         // unknownMember().
         t.e.rotation = finite(c.required(0), "回転角度");
         placeAgain(t.e);
         return {};
     }},
    {u"SCALEFACTOR", MemberKind::Get, SingleLine, [](Target& t, Call&) -> Variant { return t.e.scaleFactor; }},
    {u"SCALEFACTOR", MemberKind::Put, SingleLine, [](Target& t, Call& c) -> Variant {
         t.e.scaleFactor = positive(c.required(0), "幅係数");
         // Needs no kind test as in placeAgain(), because this row applies to single-line kinds
         // alone.
         text::place(t.e);
         return {};
     }},
    {u"ALIGNMENT", MemberKind::Get, SingleLine, [](Target& t, Call&) -> Variant { return std::int32_t(t.e.alignment); }},
    {u"ALIGNMENT", MemberKind::Put, SingleLine, [](Target& t, Call& c) -> Variant {
         text::setAlignment(t.e, c.required(0).toInt());
         return {};
     }},
    {u"TEXTALIGNMENTPOINT", MemberKind::Get, SingleLine, [](Target& t, Call&) -> Variant { return t.e.alignmentPoint; }},
    {u"TEXTALIGNMENTPOINT", MemberKind::Put, SingleLine, [](Target& t, Call& c) -> Variant {
         text::setAlignmentPoint(t.e, finitePoint(c.required(0), "文字位置合わせ点"));
         return {};
     }},
    {u"TAGSTRING", MemberKind::Get, Tagged, [](Target& t, Call&) -> Variant { return t.e.tag; }},
    {u"PROMPTSTRING", MemberKind::Get, kindsOf(K::AttributeDefinition), [](Target& t, Call&) -> Variant { return t.e.prompt; }},
    {u"STARTPOINT", MemberKind::Get, kindsOf(K::Line), [](Target& t, Call&) -> Variant { return t.e.start; }},
    {u"ENDPOINT", MemberKind::Get, kindsOf(K::Line), [](Target& t, Call&) -> Variant { return t.e.end; }},
    {u"CENTER", MemberKind::Get, kindsOf(K::Circle), [](Target& t, Call&) -> Variant { return t.e.center; }},
    {u"RADIUS", MemberKind::Get, kindsOf(K::Circle), [](Target& t, Call&) -> Variant { return t.e.radius; }},
    {u"XSCALEFACTOR", MemberKind::Get, Block, [](Target& t, Call&) -> Variant { return t.e.scale.x; }},
    {u"YSCALEFACTOR", MemberKind::Get, Block, [](Target& t, Call&) -> Variant { return t.e.scale.y; }},
    {u"ZSCALEFACTOR", MemberKind::Get, Block, [](Target& t, Call&) -> Variant { return t.e.scale.z; }},
    {u"NAME", MemberKind::Get, Block, [](Target& t, Call&) -> Variant { return t.e.blockName; }},
    {u"HASATTRIBUTES", MemberKind::Get, Block, [](Target& t, Call&) -> Variant { return !t.e.attributes.empty(); }},
    {u"GETATTRIBUTES", MemberKind::Method, Block, [](Target& t, Call&) -> Variant {
         VariantArray attributes;
         // Makes one new object per attribute handle, in the order the reference lists them; a
         // reference without attributes gives an empty array.
         for (const std::u16string& h : t.e.attributes)
             attributes.emplace_back(t.self.entity(h));
         return attributes;
     }},
};
// clang-format on

Variant EntityObject::call(Call& c)
{
    Document& d = doc();
    // The object holds no pointer to the entity, so each call finds it again by handle. Its kind
    // then decides which rows count: RADIUS matches on a circle, while on a line it falls through
    // to unknownMember().
    Target t{*this, d, d.drawing.at(handle_)};
    if (const auto* m = findMember(Members, c, kindsOf(t.e.kind)))
        return m->handler(t, c);
    unknownMember(entityName(t.e.kind), c);
}

bool EntityObject::hasMember(std::u16string_view name) const
{
    // Makes the same document check as doc(), but without throwing. When the document is not the
    // open one or the entity is not found, the kind is unknown and the answer is true for every
    // name.
    const Entity* e = session_.document() == document_ ? std::as_const(document_->drawing).find(handle_) : nullptr;
    return !e || tableHas(Members, upper(name), kindsOf(e->kind));
}

std::shared_ptr<ServerObject> entityObject(Session& session, std::shared_ptr<Document> document, std::u16string handle)
{
    return std::make_shared<EntityObject>(session, std::move(document), std::move(handle));
}

} // namespace drawserver
