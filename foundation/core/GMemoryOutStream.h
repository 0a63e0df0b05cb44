#pragma once

#include "foundation/core/GOutStream.h"

// Appends everything written to a buffer.
class GMemoryOutStream : public GOutStream {
public:
    // Appends to the caller's buffer.
    explicit GMemoryOutStream(GBuffer& target);
    // Appends to a buffer created with new, which the stream deletes.
    explicit GMemoryOutStream(GBuffer* target);
    GMemoryOutStream(const GMemoryOutStream&) = delete;
    GMemoryOutStream& operator=(const GMemoryOutStream&) = delete;
    ~GMemoryOutStream() override;

    int32 Write(const GBuffer& data) override;

private:
    GBuffer* mTarget;
    bool mOwned;
};
