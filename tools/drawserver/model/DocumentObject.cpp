/*
 * Serves one open document as an automation object. Calls and name queries share one member table;
 * for each call a Target is built that gives the handler the session and the document. Handlers
 * either act on the document directly, as for undo marks and variables, or make further objects
 * for its parts, which get the same shared document.
 */
#include "model/Members.h"

namespace drawserver {

using ordanex::cad::DispatchPtr;
using ordanex::cad::Variant;

namespace {

class DocumentObject final : public DocumentPart {
public:
    using DocumentPart::DocumentPart;
    ObjectKind objectKind() const override { return ObjectKind::Document; }
    bool hasMember(std::u16string_view name) const override;

protected:
    Variant call(Call& c) override;
};

// Lives for one call only, as it holds references. The shared pointer stands beside the plain
// reference because the objects made for the document's parts are built from the pointer.
struct Target {
    Session& session;
    const std::shared_ptr<Document>& document;
    Document& d;
    DispatchPtr entity(const std::u16string& handle) const { return entityObject(session, document, handle); }
};

// HANDLETOOBJECT looks the entity up before making its object, so an unknown handle fails at once
// and the object gets the stored form of the handle: 0a1 becomes A1.
const Member<Target> Members[] = {
    {u"UTILITY", MemberKind::Get, AnyKind,
     [](Target& t, Call&) -> Variant { return DispatchPtr(utilityObject(t.session, t.document)); }},
    {u"MODELSPACE", MemberKind::Get, AnyKind,
     [](Target& t, Call&) -> Variant { return DispatchPtr(modelSpaceObject(t.session, t.document)); }},
    {u"ACTIVESELECTIONSET", MemberKind::Get, AnyKind,
     [](Target& t, Call&) -> Variant { return DispatchPtr(selectionSetObject(t.session, t.document)); }},
    {u"NAME", MemberKind::Get, AnyKind, [](Target& t, Call&) -> Variant { return t.d.name; }},
    {u"STARTUNDOMARK", MemberKind::Method, AnyKind,
     [](Target& t, Call&) -> Variant {
         t.d.startUndoMark();
         return {};
     }},
    {u"ENDUNDOMARK", MemberKind::Method, AnyKind,
     [](Target& t, Call&) -> Variant {
         t.d.endUndoMark();
         return {};
     }},
    {u"GETVARIABLE", MemberKind::Method, AnyKind,
     [](Target& t, Call& c) -> Variant {
         // Variables are stored under upper-case names, so the name is raised before the search; a
         // missing variable is an error, not an empty value.
         const std::u16string name = upper(c.required(0).toString());
         const auto it = t.d.variables.find(name);
         if (it == t.d.variables.end())
             fail("システム変数 " + utf8(name) + " はありません");
         return it->second;
     }},
    {u"SETVARIABLE", MemberKind::Method, AnyKind,
     [](Target& t, Call& c) -> Variant {
         setVariable(t.d.variables, c.required(0).toString(), c.required(1));
         return {};
     }},
    {u"HANDLETOOBJECT", MemberKind::Method, AnyKind,
     [](Target& t, Call& c) -> Variant { return t.entity(t.d.drawing.at(c.required(0).toString()).handle); }},
};

Variant DocumentObject::call(Call& c)
{
    Target t{session_, document_, doc()};
    if (const auto* m = findMember(Members, c))
        return m->handler(t, c);
    unknownMember(u"Document", c);
}

bool DocumentObject::hasMember(std::u16string_view name) const
{
    return tableHas(Members, upper(name));
}

} // namespace

std::shared_ptr<ServerObject> documentObject(Session& session, std::shared_ptr<Document> document)
{
    return std::make_shared<DocumentObject>(session, std::move(document));
}

} // namespace drawserver
