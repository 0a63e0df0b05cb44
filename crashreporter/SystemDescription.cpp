#include "crashreporter/SystemDescription.h"

#include "crashreporter/PMacSystemDescription.h"

std::string GetOSVersionText()
{
    return PMacGetOSVersionText();
}

int GetPlatformFlags()
{
    return PMacGetPlatformFlags();
}
