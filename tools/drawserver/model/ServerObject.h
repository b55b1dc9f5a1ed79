#pragma once

#include "cad/Dispatch.h"
#include "model/Document.h"
#include "model/InputSource.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace drawserver {

class Session;

// What a call ended with: a result and the arguments as the callee left them, or an error.
struct Outcome {
    ordanex::cad::Variant result;
    ordanex::cad::VariantArray args;
    std::exception_ptr error;
};

enum class MemberKind { Get, Put, Method };

// One incoming call as a member implementation sees it.
struct Call {
    std::u16string member; // upper case: members are found without regard to case
    ordanex::cad::InvokeKind kind = ordanex::cad::InvokeKind::Method;
    ordanex::cad::VariantArray args;
    std::u16string caller; // who waits: a bus name or another host's id; empty in-process
    bool mustAnswerNow = false;
    bool deferred = false;
    std::function<void(Outcome)> done;

    // Whether the call reaches a member of this kind; a get may also be made as a method call
    // without arguments.
    bool reaches(MemberKind member) const;
    // Argument i, or Empty when it was not passed.
    const ordanex::cad::Variant& arg(std::size_t i) const;
    const ordanex::cad::Variant& required(std::size_t i) const;
};

// The kinds of automation object, so that a host can name each one (a bus path, a moniker).
enum class ObjectKind { Application, Document, Utility, ModelSpace, SelectionSet, Entity };

// An automation object of the server. A call answers at once, or later when it waits for the
// operator; hosts serve `invokeAsync`, in-process users may call `invoke`, which fails for a
// prompt that has no answer at hand.
class ServerObject : public ordanex::cad::Dispatch, public std::enable_shared_from_this<ServerObject> {
public:
    using Done = std::function<void(Outcome)>;

    explicit ServerObject(Session& session) : session_(session) {}

    virtual ObjectKind objectKind() const = 0;
    // The document the object belongs to; none for the application.
    virtual std::shared_ptr<Document> document() const { return nullptr; }
    // An entity's handle; empty for the other objects.
    virtual std::u16string handle() const { return {}; }
    // Whether the object has a member of that name (any letter case, any kind), so that a host
    // can refuse an unknown name before the call. An object that is gone says yes: its calls fail.
    virtual bool hasMember(std::u16string_view name) const = 0;

    // `caller` names who waits, so that its prompts can be dropped when it goes.
    void invokeAsync(std::u16string_view member, ordanex::cad::InvokeKind kind, ordanex::cad::VariantArray args,
                     Done done, const std::u16string& caller = {});
    ordanex::cad::Variant invoke(std::u16string_view member, ordanex::cad::InvokeKind kind,
                                 ordanex::cad::VariantArray& args) override;

protected:
    virtual ordanex::cad::Variant call(Call& c) = 0;

    // Builds the result from the operator's answer; it may write the arguments. The object
    // stays alive until the answer comes.
    using Finish = std::function<ordanex::cad::Variant(const PickAnswer&, ordanex::cad::VariantArray& args)>;
    ordanex::cad::Variant awaitAnswer(Call& c, const PickRequest& request, Finish finish);

    Session& session_;
};

// The objects, built from what they stand for. A document's parts fail once it is closed, an
// entity's object once the entity is gone.
std::shared_ptr<ServerObject> applicationObject(Session& session);
std::shared_ptr<ServerObject> documentObject(Session& session, std::shared_ptr<Document> document);
std::shared_ptr<ServerObject> utilityObject(Session& session, std::shared_ptr<Document> document);
std::shared_ptr<ServerObject> modelSpaceObject(Session& session, std::shared_ptr<Document> document);
std::shared_ptr<ServerObject> selectionSetObject(Session& session, std::shared_ptr<Document> document);
std::shared_ptr<ServerObject> entityObject(Session& session, std::shared_ptr<Document> document, std::u16string handle);

} // namespace drawserver
