#pragma once

#include <string>

// What the crash report says about the machine it runs on. Texts are UTF-8.

// The operating system and its version, e.g. "Linux 6.1 (Debian GNU/Linux 12 (bookworm))".
std::string GetOSVersionText();
// Flags of the platform the program runs on; none are defined.
int GetPlatformFlags();
