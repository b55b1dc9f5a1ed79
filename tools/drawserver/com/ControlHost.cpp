/*
 * Ends the COM server, setting the host's flag before the callback so that waiting calls give up.
 */
#include "ControlHost.h"

namespace comserver {

void ControlHost::quit()
{
    host_->quitting = true;
    quit_();
}

} // namespace comserver
