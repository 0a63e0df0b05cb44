#include "foundation/services/PMacPathCharacters.h"

#include <atomic>

namespace {

std::atomic<uint16> gPathSeparator{0};
std::atomic<uint16> gExtensionSeparator{0};
std::atomic<uint16> gAltPathSeparator{0};

}  // namespace

// Linux paths separate their elements with '/' and know no second separator.
bool PMacInitPathCharacters()
{
    gPathSeparator = '/';
    gExtensionSeparator = '.';
    gAltPathSeparator = '/';
    return true;
}

void PMacTerminatePathCharacters() {}

uint16 PMacGetPathSeparator()
{
    return gPathSeparator;
}

uint16 PMacGetExtensionSeparator()
{
    return gExtensionSeparator;
}

uint16 PMacGetAltPathSeparator()
{
    return gAltPathSeparator;
}

int32 PMacClassifyPathCharacter(uint16 inCharacter)
{
    if (inCharacter == gPathSeparator)
        return 1;
    return inCharacter == gAltPathSeparator ? 2 : 0;
}
