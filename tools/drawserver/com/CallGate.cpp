#include "CallGate.h"

namespace comserver {

namespace {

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

DWORD CallGate::answer(const INTERFACEINFO* call) const
{
    // Only automation calls are turned away: the reference counting and interface queries of
    // COM itself keep working, as they do for a busy application.
    if (!call || call->iid != IID_IDispatch || sameObject(call->pUnk, exempt_))
        return SERVERCALL_ISHANDLED;
    if (busy())
        return SERVERCALL_RETRYLATER;
    if (rejecting())
        return SERVERCALL_REJECTED;
    return SERVERCALL_ISHANDLED;
}

HRESULT ServerMessageFilter::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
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
