#pragma once

#include "foundation/core/GInStream.h"

// Decodes ASCII hex read from a source into bytes, in the manner of PDF's ASCIIHex
// filter: white space is ignored and '>' closes the data.
class GHexDecode : public GInStream {
public:
    // The source stays the caller's.
    explicit GHexDecode(GInStream& source);
    // Takes ownership of the source.
    explicit GHexDecode(GInStream* source);
    GHexDecode(const GHexDecode&) = delete;
    GHexDecode& operator=(const GHexDecode&) = delete;
    ~GHexDecode() override;

    GInStream* Clone() override;
    // Throws GSimpleException 2452 on a character that is neither white space, a hex
    // digit nor '>'. Reads no more digits from the source than count bytes need.
    int32 Read(GBuffer& out, int32 count) override;
    void Rewind() override;

private:
    GInStream* mSource;
    bool mOwnsSource;
    bool mEnded = false;
};
