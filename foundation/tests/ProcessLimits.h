#pragma once

#include <cstddef>

namespace travok::testing {

// True in sanitizer builds, where address-space limits and huge requests cannot be tested.
bool UnderSanitizer();
// True in ThreadSanitizer builds, which report (on purpose) misused mutexes as errors.
bool UnderThreadSanitizer();

// The limits below are for a child process (see testing/ChildProcess.h): they cannot be undone.

// Limits the calling process's address space to what it maps now plus inHeadroom bytes.
bool LimitAddressSpace(std::size_t inHeadroom);

// Makes every further thread or process creation of the calling process fail with EAGAIN
// (as root the process first gives up root, which would ignore the limit).
bool ForbidNewThreads();

// A request no heap can serve (larger than the user address space).
std::size_t ImpossibleSize();

}  // namespace travok::testing
