#pragma once

#include <cstddef>
#include <functional>

namespace travok::testing {

// True in sanitizer builds, where address-space limits and huge requests cannot be tested.
bool UnderSanitizer();
// True in ThreadSanitizer builds, which report (on purpose) misused mutexes as errors.
bool UnderThreadSanitizer();

// Runs inBody in a forked child and returns its exit code (-1 when it did not exit
// normally). Process-wide state the body changes stays in the child.
int RunInChild(const std::function<int()>& inBody);

// Limits the calling process's address space to what it maps now plus inHeadroom bytes.
bool LimitAddressSpace(std::size_t inHeadroom);

// Makes every further thread or process creation of the calling process fail with EAGAIN
// (as root the process first gives up root, which would ignore the limit).
bool ForbidNewThreads();

// A request no heap can serve (larger than the user address space).
std::size_t ImpossibleSize();

}  // namespace travok::testing
