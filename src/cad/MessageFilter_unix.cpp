/*
 * Keeps one filter per thread; registering moves the previous one out to the caller, so the thread
 * drops its reference.
 */
#include "cad/MessageFilter.h"

namespace ordanex::cad {

namespace {
thread_local MessageFilterPtr threadFilter;
}

MessageFilterPtr registerMessageFilter(MessageFilterPtr filter)
{
    MessageFilterPtr old = std::move(threadFilter);
    threadFilter = std::move(filter);
    return old;
}

MessageFilterPtr currentMessageFilter()
{
    return threadFilter;
}

} // namespace ordanex::cad
