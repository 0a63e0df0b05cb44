#pragma once

#include "foundation/core/GInStream.h"

// Reads a source written through GEncryptOutStream and unscrambles every byte.
class GDecryptInStream : public GInStream {
public:
    // The source stays the caller's.
    explicit GDecryptInStream(GInStream& source);
    // Takes ownership of the source.
    explicit GDecryptInStream(GInStream* source);
    GDecryptInStream(const GDecryptInStream&) = delete;
    GDecryptInStream& operator=(const GDecryptInStream&) = delete;
    ~GDecryptInStream() override;

    // Not clonable: returns null.
    GInStream* Clone() override;
    int32 Read(GBuffer& out, int32 count) override;
    // Does nothing: the source is not rewound.
    void Rewind() override;

private:
    GInStream* mSource;
    bool mOwnsSource;
};
