#include "foundation/tests/ProcessLimits.h"

#include <sys/resource.h>
#include <unistd.h>
#include <fstream>

namespace travok::testing {

bool UnderSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool UnderThreadSanitizer()
{
#if defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

bool LimitAddressSpace(std::size_t inHeadroom)
{
    std::ifstream theStatm("/proc/self/statm");
    std::size_t thePages = 0;
    if (!(theStatm >> thePages))
        return false;
    const auto theLimit = static_cast<rlim_t>(thePages * sysconf(_SC_PAGESIZE) + inHeadroom);
    const rlimit theValue{theLimit, theLimit};
    return setrlimit(RLIMIT_AS, &theValue) == 0;
}

bool ForbidNewThreads()
{
    if (geteuid() == 0 && setuid(65534) != 0)
        return false;
    const rlimit theNone{0, 0};
    return setrlimit(RLIMIT_NPROC, &theNone) == 0;
}

std::size_t ImpossibleSize()
{
    volatile std::size_t theSize = std::size_t(1) << 50;
    return theSize;
}

}  // namespace travok::testing
