/*
 * Blocks the calling thread for the whole duration, even without a display.
 */
#include "cad/WindowSystem.h"

#include <thread>

namespace ordanex::cad {

void NoWindowSystem::sleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

} // namespace ordanex::cad
