#pragma once

#include "model/CallGate.h"

#include <objidl.h>
#include <windows.h>

namespace comserver {

// The model's gate as COM asks it: the server's message filter asks `answer`, and every call asks
// `check` once more, since Wine dispatches a call answered SERVERCALL_RETRYLATER all the same.
// Calls on the exempt object (the control object of tests) always pass.
class CallGate final : public drawserver::CallGate {
public:
    void exempt(IUnknown* object) { exempt_ = object; }

    // The answer of the server's message filter to an incoming call.
    DWORD answer(const INTERFACEINFO* call) const;

private:
    IUnknown* exempt_ = nullptr;
};

// The server thread's message filter: asks the gate about every incoming call.
class ServerMessageFilter final : public IMessageFilter {
public:
    explicit ServerMessageFilter(const CallGate& gate) : gate_(gate) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; } // lives as long as the server
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD callType, HTASK caller, DWORD tickCount,
                                               LPINTERFACEINFO info) override;
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tickCount, DWORD rejectType) override;
    DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tickCount, DWORD pendingType) override;

private:
    const CallGate& gate_;
};

} // namespace comserver
