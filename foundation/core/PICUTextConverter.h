#pragma once

#include "foundation/core/GTypes.h"

class GBuffer;

// Conversions between UTF-16 and one named ICU converter: the Linux stand-in for
// the platform's string conversions. Each call opens its own converter, so one
// object serves any number of threads.
class PICUTextConverter {
public:
    // inConverterName null: an encoding the platform does not know; every conversion fails.
    explicit PICUTextConverter(const char* inConverterName);

    // Returns 1, or 4 with outUTF16 empty when the bytes are not readable.
    int32 ToUTF16(const GBuffer& inText, GBuffer& outUTF16) const;
    // Stops at the first unit it cannot write: 1 all, 2 some, 4 none converted.
    int32 FromUTF16(const GBuffer& inUTF16, GBuffer& outText) const;

private:
    const char* mConverterName;
};
