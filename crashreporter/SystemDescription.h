#pragma once

#include <string>
#include <vector>

// What the crash reporter can tell about the machine it runs on. Texts are UTF-8.

// One proxy of the system: the address of its automatic configuration, or its host and port.
struct ProxySetting {
    std::string autoConfigUrl;  // empty when none
    std::string host;           // empty when none
    unsigned int port = 0;      // 0 when none
};

// The operating system and its version, e.g. "Linux 6.1 (Debian GNU/Linux 12 (bookworm))".
std::string GetOSVersionText();
// "Intel-based" or "ARM-based" (see PMacGetProcessorKindText).
std::string GetProcessorKindText();
// Flags of the platform the program runs on; none are defined.
int GetPlatformFlags();
// The system's proxy, when it has one (see PMacXssNetworkSettings.h).
std::vector<ProxySetting> GetSystemProxies();
