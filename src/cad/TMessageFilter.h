#pragma once

#include "cad/MessageFilter.h"

#include <memory>

namespace ordanex::cad {

// Keeps the tool's outgoing calls alive while the CAD application is busy: a call turned away
// with "retry later" is repeated every second; the tool's own messages wait meanwhile.
class TMessageFilter : public IMessageFilter, public std::enable_shared_from_this<TMessageFilter> {
public:
    static constexpr std::uint32_t SERVERCALL_ISHANDLED = 0;
    static constexpr std::int32_t RetryAfterMs = 1000;
    static constexpr std::int32_t CancelCall = -1;
    static constexpr std::uint32_t PENDINGMSG_WAITNOPROCESS = 1;

    static std::shared_ptr<TMessageFilter> Create();

    // Becomes the thread's filter; the one registered before is kept in FOldFilter.
    void RegisterFilter();
    // Puts FOldFilter back; the thread's reference to this filter is released.
    void RevokeFilter();

    std::uint32_t HandleInComingCall(std::uint32_t dwCallType, std::uintptr_t htaskCaller, std::uint32_t dwTickCount,
                                     const void* lpInterfaceInfo) override;
    std::int32_t RetryRejectedCall(std::uintptr_t htaskCallee, std::uint32_t dwTickCount,
                                   std::uint32_t dwRejectType) override;
    std::uint32_t MessagePending(std::uintptr_t htaskCallee, std::uint32_t dwTickCount,
                                 std::uint32_t dwPendingType) override;

    MessageFilterPtr FOldFilter;

private:
    TMessageFilter() = default;
};

} // namespace ordanex::cad
