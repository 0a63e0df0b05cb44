#pragma once

#include "foundation/core/GOutStream.h"

// Scrambles every byte written (see GByteScrambler: obfuscation only, not
// encryption) and passes it on to the target.
class GEncryptOutStream : public GOutStream {
public:
    // The target stays the caller's.
    explicit GEncryptOutStream(GOutStream& target);
    // Takes ownership of the target.
    explicit GEncryptOutStream(GOutStream* target);
    GEncryptOutStream(const GEncryptOutStream&) = delete;
    GEncryptOutStream& operator=(const GEncryptOutStream&) = delete;
    ~GEncryptOutStream() override;

    // Leaves the caller's bytes unchanged; returns the target's result.
    int32 Write(const GBuffer& data) override;

private:
    GOutStream* mTarget;
    bool mOwnsTarget;
};
