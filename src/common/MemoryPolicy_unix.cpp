#include "common/MemoryPolicy.h"

#include <malloc.h>

namespace ordanex {

void keepFreedMemoryForReuse()
{
    // Blocks up to the largest the allocator takes from its heap come from the heap, and the
    // heap keeps up to 128 MiB free at its top. The allocator's own choice moves with each free
    // and hands the first reloads' memory back.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

} // namespace ordanex
