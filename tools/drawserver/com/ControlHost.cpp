#include "ControlHost.h"

#include <windows.h>

namespace comserver {

void ControlHost::quit()
{
    host_->quitting = true;
    PostQuitMessage(0);
}

} // namespace comserver
