#include "foundation/core/GByteScrambler.h"

namespace GByteScrambler {

void ScrambleBytes(char* bytes, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(Scramble(static_cast<uint8>(bytes[i])));
}

void UnscrambleBytes(char* bytes, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(Unscramble(static_cast<uint8>(bytes[i])));
}

}  // namespace GByteScrambler
