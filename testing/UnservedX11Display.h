#pragma once

#include <string>

#include <unistd.h>

namespace travok::testing {

// An X11 display name (":97", ...) with no X server behind it: neither its socket nor its lock file
// exists. Empty when every number tried is taken.
inline std::string UnservedX11Display()
{
    for (int number = 97; number < 200; ++number) {
        const std::string digits = std::to_string(number);
        if (access(("/tmp/.X11-unix/X" + digits).c_str(), F_OK) != 0
            && access(("/tmp/.X" + digits + "-lock").c_str(), F_OK) != 0)
            return ":" + digits;
    }
    return std::string();
}

}  // namespace travok::testing
