#pragma once

#include <objidl.h>
#include <windows.h>

#include <string>
#include <string_view>

namespace comserver {

// Which automation calls the server turns away, as a busy or unwilling application does.
// Calls on the exempt object (the control object of tests) always pass.
class CallGate {
public:
    void setBusy(DWORD ms) { busyUntil_ = GetTickCount64() + ms; }
    void setRejecting(DWORD ms) { rejectingUntil_ = GetTickCount64() + ms; }
    // Of the coming calls of `member`, the one after `after` served ones fails as a refused value.
    void refuseCall(std::u16string member, int after);
    void exempt(IUnknown* object) { exempt_ = object; }

    // The answer of the server's message filter to an incoming call.
    DWORD answer(const INTERFACEINFO* call) const;
    // Fails a call that reached the object although the filter turned it away (Wine dispatches
    // a call answered SERVERCALL_RETRYLATER all the same), and the refused call of a member.
    void check(std::u16string_view member);

private:
    ULONGLONG busyUntil_ = 0;
    ULONGLONG rejectingUntil_ = 0;
    std::u16string refuseMember_;
    int refuseAfter_ = -1;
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
