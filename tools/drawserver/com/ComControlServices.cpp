/*
 * Ends the COM server, setting the shared flag before the callback so that calls still waiting for
 * an answer give up.
 */
#include "ComControlServices.h"

namespace comserver {

void ComControlServices::quit()
{
    state_->quitting = true;
    quit_();
}

} // namespace comserver
