#pragma once

// What the automation objects share: member tables, argument rules, the document parts' base.
#include "model/ServerObject.h"
#include "model/Session.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace drawserver {

// The entity kinds a member applies to, one bit per kind.
using KindSet = std::uint32_t;
constexpr KindSet kindsOf(std::initializer_list<EntityKind> kinds)
{
    KindSet set = 0;
    for (EntityKind k : kinds)
        set |= KindSet(1) << static_cast<int>(k);
    return set;
}
constexpr KindSet kindsOf(EntityKind kind)
{
    return KindSet(1) << static_cast<int>(kind);
}
constexpr KindSet AnyKind = ~KindSet(0);

// One row of an object's member table. `Target` is what the handler works on: the object itself,
// or what its members share, looked up once per call (the open document, the entity).
template <class Target>
struct Member {
    std::u16string_view name; // upper case
    MemberKind kind;
    KindSet applies;
    ordanex::cad::Variant (*handler)(Target&, Call&);
};

// The member a call reaches on an object of the given entity kind; none when there is none.
template <class Target, std::size_t N>
const Member<Target>* findMember(const Member<Target> (&table)[N], const Call& c, KindSet kind = AnyKind)
{
    for (const Member<Target>& m : table)
        if ((m.applies & kind) && m.name == c.member && c.reaches(m.kind))
            return &m;
    return nullptr;
}

// Whether the table has a member of that name (upper case) for the entity kind.
template <class Target, std::size_t N>
bool tableHas(const Member<Target> (&table)[N], std::u16string_view name, KindSet kind = AnyKind)
{
    for (const Member<Target>& m : table)
        if ((m.applies & kind) && m.name == name)
            return true;
    return false;
}

// Fails as a call of a member `className` does not have.
[[noreturn]] void unknownMember(std::u16string_view className, const Call& c);

// Argument rules. A point at infinity or NaN has no place in a drawing: refused as a CAD
// application does. `what` names the argument in the message.
double finite(const ordanex::cad::Variant& v, const char* what);
Point finitePoint(const ordanex::cad::Variant& v, const char* what);
double positive(const ordanex::cad::Variant& v, const char* what);

// The texts of a cancelled prompt and of a pick that hit nothing.
extern const char* const CancelText;
extern const char* const MissText;

// Parts of an open document fail once it is closed.
class DocumentPart : public ServerObject {
public:
    DocumentPart(Session& session, std::shared_ptr<Document> document)
        : ServerObject(session), document_(std::move(document))
    {}

    std::shared_ptr<Document> document() const override { return document_; }

protected:
    Document& doc() const;
    ordanex::cad::DispatchPtr entity(const std::u16string& handle) const
    {
        return entityObject(session_, document_, handle);
    }

    std::shared_ptr<Document> document_;
};

} // namespace drawserver
