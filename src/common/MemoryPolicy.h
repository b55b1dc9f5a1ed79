#pragma once

namespace ordanex {

// Asks the allocator to keep the memory a large list or paste frees for the next one, rather
// than hand it back to the system and take it again page by page: a reload of a million rows
// frees and takes tens of megabytes each time. Called once, first thing in the process.
void keepFreedMemoryForReuse();

} // namespace ordanex
