#include "cad/TMessageFilter.h"

namespace ordanex::cad {

std::shared_ptr<TMessageFilter> TMessageFilter::Create()
{
    return std::shared_ptr<TMessageFilter>(new TMessageFilter());
}

void TMessageFilter::RegisterFilter()
{
    FOldFilter = registerMessageFilter(shared_from_this());
}

void TMessageFilter::RevokeFilter()
{
    // Moved out first: registering it drops the thread's reference to this object, and the
    // old filter must not stay referenced from here.
    MessageFilterPtr old = std::move(FOldFilter);
    registerMessageFilter(std::move(old));
}

std::uint32_t TMessageFilter::HandleInComingCall(std::uint32_t, std::uintptr_t, std::uint32_t, const void*)
{
    return SERVERCALL_ISHANDLED;
}

std::int32_t TMessageFilter::RetryRejectedCall(std::uintptr_t, std::uint32_t, std::uint32_t dwRejectType)
{
    return dwRejectType == SERVERCALL_RETRYLATER ? RetryAfterMs : CancelCall;
}

std::uint32_t TMessageFilter::MessagePending(std::uintptr_t, std::uint32_t, std::uint32_t)
{
    return PENDINGMSG_WAITNOPROCESS;
}

} // namespace ordanex::cad
