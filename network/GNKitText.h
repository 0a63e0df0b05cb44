#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GString.h"

#include <string>

// Texts at the boundary of the networking kit, which speaks NUL-terminated UTF-8.

// The bytes up to the terminating NUL; a null text gives an empty buffer.
GBuffer GNKitTextToBuffer(const char* inText);
// The same bytes as a string in UTF-8 encoding.
GString GNKitTextToString(const char* inText);
// A copy of exactly the buffer's bytes; the string adds the NUL the kit expects.
std::string GNBufferToKitText(const GBuffer& inBytes);
// A text as the UTF-8 bytes the kit takes.
GBuffer GNStringToUTF8(const GString& inText);
