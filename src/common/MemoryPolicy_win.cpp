#include "common/MemoryPolicy.h"

namespace ordanex {

// The Windows heap keeps freed blocks for reuse by itself.
void keepFreedMemoryForReuse()
{}

} // namespace ordanex
