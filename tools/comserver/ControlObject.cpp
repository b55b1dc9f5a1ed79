/*
 * Lets a test script steer the server by name: it queues answers for coming prompts, sets the call
 * gate, and opens, fills or closes drawings. Arguments are checked before anything is queued, so a
 * bad call fails at once and not later in the middle of a prompt. Answers go to the scripted
 * input, while drawings and shown prompts come from the session.
 */
#include "ControlObject.h"

#include "cad/AutomationError.h"
#include "model/Strings.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace comserver {

using drawserver::PickAnswer;
using ordanex::cad::AutomationError;
using ordanex::cad::Variant;
using ordanex::cad::VariantArray;

namespace {

const Variant& argument(const VariantArray& args, std::size_t i, std::u16string_view member)
{
    if (i >= args.size())
        throw AutomationError(drawserver::utf8(member) + " の引数が足りません");
    return args[i];
}

double finite(const Variant& v)
{
    const double d = v.toDouble();
    if (!std::isfinite(d))
        throw AutomationError("座標は有限の数です");
    return d;
}

// Negative values become 0. RefuseCall uses it for its count as well, since a negative count would
// switch the refusal off.
DWORD milliseconds(const Variant& v)
{
    return DWORD(std::clamp(v.toInt(), 0, INT_MAX));
}

} // namespace

// Fetched anew for each use, because New and Close replace or drop the session's document.
drawserver::Document& ControlObject::document() const
{
    if (!session_.document())
        throw AutomationError("開いている図面がありません");
    return *session_.document();
}

Variant ControlObject::invoke(std::u16string_view member, ordanex::cad::InvokeKind, VariantArray& args)
{
    const std::u16string name = drawserver::upper(member);
    auto arg = [&](std::size_t i) -> const Variant& { return argument(args, i, member); };

    if (name == u"PICKENTITY") {
        const std::u16string handle = arg(0).toString();
        document().drawing.resolvePick(handle); // fails for a handle of nothing
        input_.queue({PickAnswer::Kind::Entity, handle, {}, {}});
    } else if (name == u"PICKPOINT") {
        // The third coordinate may be left out and is then 0.
        const ordanex::cad::Point p{finite(arg(0)), finite(arg(1)), args.size() > 2 ? finite(args[2]) : 0.0};
        input_.queue({PickAnswer::Kind::Point, {}, p, {}});
    } else if (name == u"SELECT") {
        // The answer is queued after the whole list has been checked, so one bad handle leaves
        // nothing behind.
        drawserver::Handles handles;
        for (const Variant& h : arg(0).toArray()) {
            document().drawing.resolvePick(h.toString());
            handles.push_back(h.toString());
        }
        input_.queue({PickAnswer::Kind::Selection, {}, {}, handles});
    } else if (name == u"CANCEL") {
        input_.queue({PickAnswer::Kind::Cancel, {}, {}, {}});
    } else if (name == u"NOTHING") {
        input_.queue({PickAnswer::Kind::Nothing, {}, {}, {}});
    } else if (name == u"MISS") {
        input_.queue({PickAnswer::Kind::Miss, {}, {}, {}});
    } else if (name == u"PROMPTS") {
        VariantArray prompts;
        for (const std::u16string& p : session_.prompts())
            prompts.emplace_back(p);
        return prompts;
    } else if (name == u"UNDOGROUPS") {
        return std::int32_t(document().undoGroups());
    } else if (name == u"OPENUNDOGROUPS") {
        return std::int32_t(document().openUndoGroups());
    } else if (name == u"SETBUSY") {
        host_->gate.setBusy(milliseconds(arg(0)));
    } else if (name == u"SETREJECTING") {
        host_->gate.setRejecting(milliseconds(arg(0)));
    } else if (name == u"REFUSECALL") {
        // A count of 0 refuses the very next call of the member.
        host_->gate.refuseCall(arg(0).toString(), int(milliseconds(arg(1))));
    } else if (name == u"NEW") {
        session_.newDrawing();
    } else if (name == u"CLOSE") {
        session_.close();
    } else if (name == u"ADDTEXT") {
        drawserver::Entity text;
        text.kind = drawserver::EntityKind::Text;
        text.handle = arg(0).toString();
        text.text = arg(1).toString();
        text.insertion = {finite(arg(2)), finite(arg(3)), 0};
        // Both points start out equal, so the text is consistent before any alignment is set.
        text.alignmentPoint = text.insertion;
        text.height = finite(arg(4));
        return document().drawing.add(std::move(text));
    } else if (name == u"QUIT") {
        // The quit message goes to the queue of the thread running this call, so its message loop
        // ends after the call has returned.
        host_->quitting = true;
        PostQuitMessage(0);
    } else {
        throw AutomationError("制御オブジェクトに " + drawserver::utf8(member) + " というメンバーはありません",
                              AutomationError::Kind::UnknownMember);
    }
    // Reached by the members without a result; the caller gets an empty value.
    return {};
}

} // namespace comserver
