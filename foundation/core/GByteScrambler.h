#pragma once

#include "foundation/core/GTypes.h"

// The per-byte transform behind GEncryptOutStream and GDecryptInStream. It is
// obfuscation, not encryption: anyone can undo it, so nothing secret (a password,
// a token) may be stored with it as if it were protected. The two constants fix
// the format of text written with it; changing them makes old text unreadable.
namespace GByteScrambler {

constexpr uint8 kMask = 0xA7;
constexpr uint8 kAddend = 0x3B;

constexpr uint8 Scramble(uint8 b)
{
    return static_cast<uint8>((b ^ kMask) + kAddend);
}

constexpr uint8 Unscramble(uint8 b)
{
    return static_cast<uint8>((b - kAddend) ^ kMask);
}

// Transforms count bytes in place.
void ScrambleBytes(char* bytes, int32 count);
void UnscrambleBytes(char* bytes, int32 count);

}  // namespace GByteScrambler
