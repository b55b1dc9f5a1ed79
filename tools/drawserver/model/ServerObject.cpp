/*
 * Runs member calls for the automation objects, with the argument checks and the closed-document
 * check they share. invoke() needs its result at once and lets exceptions through, while
 * invokeAsync() reports result or error through a callback. Both fill a Call and pass it to the
 * object's call(). A member that needs the operator hands its remaining work to awaitAnswer(),
 * which runs it at once or leaves it to the input source.
 */
#include "model/Members.h"

#include "cad/AutomationError.h"

#include <cmath>

namespace drawserver {

using ordanex::cad::InvokeKind;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

const char* const CancelText = "*キャンセル*";
const char* const MissText = "選択した位置に図形がありません";

// --- calls

bool Call::reaches(MemberKind member) const
{
    switch (member) {
    case MemberKind::Get:
        // A method call without arguments also reads a property, for callers that do not tell the
        // two apart. With an argument it does not match a Get row.
        return kind == InvokeKind::PropertyGet || (kind == InvokeKind::Method && args.empty());
    case MemberKind::Put:
        return kind == InvokeKind::PropertyPut;
    case MemberKind::Method:
        return kind == InvokeKind::Method;
    }
    return false;
}

const Variant& Call::arg(std::size_t i) const
{
    // Static, so the reference returned for a left-out argument stays valid after the return.
    static const Variant none;
    return i < args.size() ? args[i] : none;
}

const Variant& Call::required(std::size_t i) const
{
    if (i >= args.size())
        fail(utf8(member) + " の引数が足りません");
    return args[i];
}

void unknownMember(std::u16string_view className, const Call& c)
{
    throw ordanex::cad::AutomationError(utf8(className) + " に " + utf8(c.member) + " というメンバーはありません",
                                        ordanex::cad::AutomationError::Kind::UnknownMember);
}

double finite(const Variant& v, const char* what)
{
    const double d = v.toDouble();
    if (!std::isfinite(d))
        fail(std::string(what) + " が有限の数ではありません");
    return d;
}

Point finitePoint(const Variant& v, const char* what)
{
    const Point p = v.toPoint();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        fail(std::string(what) + " の座標が有限の数ではありません");
    return p;
}

double positive(const Variant& v, const char* what)
{
    const double d = finite(v, what);
    // finite() has already refused NaN and infinity, so this turns away zero and negative numbers.
    if (!(d > 0))
        fail(std::string(what) + " は正の数でなければなりません");
    return d;
}

Document& DocumentPart::doc() const
{
    // Compares identity, not name: a different document being open fails just as none does.
    if (session_.document() != document_)
        fail("図面 " + utf8(document_->name) + " は閉じられています");
    return *document_;
}

// --- objects

void ServerObject::invokeAsync(std::u16string_view member, InvokeKind kind, VariantArray args, Done done,
                               const std::u16string& caller)
{
    Call c;
    c.caller = caller;
    c.member = upper(member);
    c.kind = kind;
    c.args = std::move(args);
    c.done = done;
    Outcome out;
    try {
        out.result = call(c);
        // The prompt's callback reports the outcome, and may have done so already; going on would
        // call done twice.
        if (c.deferred)
            return;
        out.args = std::move(c.args);
    } catch (...) {
        out.error = std::current_exception();
    }
    done(std::move(out));
}

Variant ServerObject::invoke(std::u16string_view member, InvokeKind kind, VariantArray& args)
{
    Call c;
    c.member = upper(member);
    c.kind = kind;
    // Works on a copy, so the caller's arguments change only if the call succeeds.
    c.args = args;
    c.mustAnswerNow = true;
    Variant result = call(c);
    args = std::move(c.args);
    return result;
}

Variant ServerObject::awaitAnswer(Call& c, const PickRequest& request, Finish finish)
{
    // What a caller changed outside any group up to its next prompt is one step of the undo.
    if (const auto& d = session_.document())
        d->endStep();
    if (c.mustAnswerNow) {
        const auto answer = session_.input().answerNow(request);
        if (!answer)
            fail("プロンプトへの応答が用意されていません");
        return finish(*answer, c.args);
    }
    c.deferred = true;
    // The callback may run after invokeAsync() has returned, so it owns what it needs: the object,
    // done and a copy of the arguments.
    session_.input().request(
        request, [self = shared_from_this(), done = c.done, args = c.args, finish](const PickAnswer& answer) mutable {
            Outcome out;
            try {
                out.result = finish(answer, args);
                out.args = std::move(args);
            } catch (...) {
                out.error = std::current_exception();
            }
            done(std::move(out));
        });
    // Only a placeholder, which invokeAsync() drops on seeing c.deferred.
    return {};
}

} // namespace drawserver
