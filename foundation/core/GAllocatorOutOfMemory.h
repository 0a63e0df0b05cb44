#pragma once

// The allocator's out-of-memory policy: a memory reserve and one process-wide
// new-handler that releases it, sends the low-memory message, compacts and then
// lets the failed allocation retry or throws GMemoryException.
namespace GAllocatorOutOfMemory {

// Takes the reserve and installs the new-handler; run once by the allocator's constructor.
void Install();

}  // namespace GAllocatorOutOfMemory
