#pragma once

#include "foundation/core/GTypes.h"

class GBuffer;

// Turns a sequence of ASCII hex characters into bytes: white space is skipped, '>'
// ends the data (a pending digit is padded with 0), any other character throws
// GSimpleException 2452. A digit still pending when the feeding stops is dropped.
class GHexDigitDecoder {
public:
    // Appends a byte to out when c completes one; returns whether it did.
    bool Feed(uint8 c, GBuffer& out);
    bool HasEnded() const { return mEnded; }
    bool HasPendingDigit() const { return mPending != 0; }

private:
    uint8 mPending = 0;
    bool mEnded = false;
};
