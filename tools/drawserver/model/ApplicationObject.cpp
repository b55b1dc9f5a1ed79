/*
 * Serves the application as an automation object. One table pairs upper-case member names with
 * handlers, and both call() and hasMember() read it, so a member added there can be called and is
 * reported as known. The open document is looked up in the session at each call, so the object can
 * stay in use while drawings come and go.
 */
#include "model/Members.h"

namespace drawserver {

namespace {

class ApplicationObject final : public ServerObject {
public:
    using ServerObject::ServerObject;
    ObjectKind objectKind() const override { return ObjectKind::Application; }
    bool hasMember(std::u16string_view name) const override;

    Session& session() const { return session_; }

protected:
    ordanex::cad::Variant call(Call& c) override;
};

using Target = ApplicationObject;

const Member<Target> Members[] = {
    {u"ACTIVEDOCUMENT", MemberKind::Get, AnyKind,
     [](Target& t, Call&) -> ordanex::cad::Variant {
         const auto& document = t.session().document();
         // Without an open drawing the read fails here, before an object with no document behind
         // it is made.
         if (!document)
             fail("開いている図面がありません");
         return ordanex::cad::DispatchPtr(documentObject(t.session(), document));
     }},
    {u"HWND", MemberKind::Get, AnyKind,
     [](Target& t, Call&) -> ordanex::cad::Variant { return std::int32_t(t.session().windowId); }},
};

ordanex::cad::Variant ApplicationObject::call(Call& c)
{
    if (const auto* m = findMember(Members, c))
        return m->handler(*this, c);
    unknownMember(u"Application", c);
}

bool ApplicationObject::hasMember(std::u16string_view name) const
{
    return tableHas(Members, upper(name));
}

} // namespace

std::shared_ptr<ServerObject> applicationObject(Session& session)
{
    return std::make_shared<ApplicationObject>(session);
}

} // namespace drawserver
