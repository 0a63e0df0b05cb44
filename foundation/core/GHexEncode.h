#pragma once

#include "foundation/core/GInStream.h"

// Reads a source and delivers its bytes as lowercase ASCII hex, optionally closed
// by '>' once the source is exhausted. Read counts are in hex characters.
class GHexEncode : public GInStream {
public:
    // The source stays the caller's.
    GHexEncode(GInStream& source, bool closingMark);
    // Takes ownership of the source.
    GHexEncode(GInStream* source, bool closingMark);
    GHexEncode(const GHexEncode&) = delete;
    GHexEncode& operator=(const GHexEncode&) = delete;
    ~GHexEncode() override;

    GInStream* Clone() override;
    // A short read from the source counts as its end.
    int32 Read(GBuffer& out, int32 count) override;
    void Rewind() override;

private:
    int32 BytesToAsk(int32 count) const;

    GInStream* mSource;
    bool mOwnsSource;
    // The low digit of a byte whose high digit went out in the previous Read.
    char mHeldDigit = 0;
    bool mEnded = false;
    bool mClosingMark;
};
