/*
 * Turns automation calls away for a set time or at a set count, so that callers can be tried
 * against a busy or refusing server. The message filter asks answer() before a call is dispatched,
 * and check() repeats the time tests by exception for calls that arrive anyway. Both read the same
 * deadlines, and busy wins over rejecting while both run.
 */
#include "CallGate.h"

#include "cad/AutomationError.h"
#include "cad/Utf.h"

#include <algorithm>

namespace comserver {

namespace {

bool sameName(std::u16string_view a, std::u16string_view b)
{
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return upper(x) == upper(y); });
}

// COM promises one IUnknown pointer per object, while other interface pointers of it may differ.
// Both queries add a reference, which is given back before returning.
bool sameObject(IUnknown* a, IUnknown* b)
{
    if (!a || !b)
        return false;
    IUnknown* ia = nullptr;
    IUnknown* ib = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ia));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ib));
    const bool same = ia && ia == ib;
    if (ia)
        ia->Release();
    if (ib)
        ib->Release();
    return same;
}

} // namespace

void CallGate::refuseCall(std::u16string member, int after)
{
    refuseMember_ = std::move(member);
    refuseAfter_ = after;
}

DWORD CallGate::answer(const INTERFACEINFO* call) const
{
    // Only automation calls are turned away: the reference counting and interface queries of
    // COM itself keep working, as they do for a busy application.
    if (!call || call->iid != IID_IDispatch || sameObject(call->pUnk, exempt_))
        return SERVERCALL_ISHANDLED;
    const ULONGLONG now = GetTickCount64();
    if (now < busyUntil_)
        return SERVERCALL_RETRYLATER;
    if (now < rejectingUntil_)
        return SERVERCALL_REJECTED;
    return SERVERCALL_ISHANDLED;
}

void CallGate::check(std::u16string_view member)
{
    using ordanex::cad::AutomationError;
    const ULONGLONG now = GetTickCount64();
    if (now < busyUntil_)
        throw AutomationError("ビジー状態です", AutomationError::Kind::RetryLater);
    if (now < rejectingUntil_)
        throw AutomationError("呼び出しを拒否しました", AutomationError::Kind::Rejected);
    // With `after` at 2, two matching calls pass and count down to 0; the third throws and leaves
    // -1, which disarms the refusal. Calls turned away above are not counted.
    if (refuseAfter_ >= 0 && sameName(member, refuseMember_) && refuseAfter_-- == 0)
        throw ordanex::cad::AutomationError(ordanex::cad::toUtf8(refuseMember_) + " の値を受け付けません");
}

HRESULT ServerMessageFilter::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // No reference is added, as the counts are constants and Release destroys nothing.
    if (riid == IID_IUnknown || riid == IID_IMessageFilter) {
        *object = static_cast<IMessageFilter*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

DWORD ServerMessageFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info)
{
    return gate_.answer(info);
}

DWORD ServerMessageFilter::RetryRejectedCall(HTASK, DWORD, DWORD)
{
    return DWORD(-1); // the server makes no calls of its own
}

DWORD ServerMessageFilter::MessagePending(HTASK, DWORD, DWORD)
{
    return PENDINGMSG_WAITDEFPROCESS;
}

} // namespace comserver
