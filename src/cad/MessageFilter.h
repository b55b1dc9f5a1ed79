#pragma once

#include <cstdint>
#include <memory>

namespace ordanex::cad {

// Reject types of a call the server turned away.
constexpr std::uint32_t SERVERCALL_REJECTED = 1;
constexpr std::uint32_t SERVERCALL_RETRYLATER = 2;

// The three operations of a message filter, in slot order. The transport consults the
// thread's registered filter while an outgoing call waits or is turned away.
class IMessageFilter {
public:
    virtual ~IMessageFilter() = default;
    virtual std::uint32_t HandleInComingCall(std::uint32_t dwCallType, std::uintptr_t htaskCaller,
                                             std::uint32_t dwTickCount, const void* lpInterfaceInfo) = 0;
    // Milliseconds to wait before the call is repeated, or a negative number to fail it.
    virtual std::int32_t RetryRejectedCall(std::uintptr_t htaskCallee, std::uint32_t dwTickCount,
                                           std::uint32_t dwRejectType) = 0;
    virtual std::uint32_t MessagePending(std::uintptr_t htaskCallee, std::uint32_t dwTickCount,
                                         std::uint32_t dwPendingType) = 0;
};

using MessageFilterPtr = std::shared_ptr<IMessageFilter>;

// The calling thread's message filter, kept as the platform keeps it: registering returns the
// filter registered before (possibly none) and holds a reference to the new one.
MessageFilterPtr registerMessageFilter(MessageFilterPtr filter);
MessageFilterPtr currentMessageFilter();

} // namespace ordanex::cad
