/*
 * Answers each SystemDescription.h question by forwarding it unchanged to the matching PMac
 * function, so only the platform code shapes the texts.
 */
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

std::string GetProcessorKindText()
{
    return PMacGetProcessorKindText();
}

std::vector<ProxySetting> GetSystemProxies()
{
    return PMacListSystemProxies();
}
