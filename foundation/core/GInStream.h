#pragma once

#include "foundation/core/GTypes.h"

class GBuffer;

// A source of bytes. Read fills the caller's buffer; only a result of -1 means the end.
class GInStream {
public:
    GInStream() = default;
    GInStream(const GInStream&) = default;
    GInStream& operator=(const GInStream&) { return *this; }
    virtual ~GInStream() = default;

    // A new stream over the same data at the same position, owned by the caller;
    // null when the stream cannot be cloned.
    virtual GInStream* Clone() = 0;
    // Empties out, then places at most count bytes in it; returns how many, or -1
    // when none could be placed.
    virtual int32 Read(GBuffer& out, int32 count) = 0;
    // Advances over at most count bytes; returns how many were skipped.
    virtual int64 Skip(int64 count);
    virtual void Rewind() = 0;
};

// An input stream that can step back over bytes it has already delivered.
class GBufferedInStream : public GInStream {
public:
    // Steps back over at most count bytes; returns how many.
    virtual int32 Unread(int32 count) = 0;
    virtual void Mark() = 0;
    // Goes back to the mark and forgets it; returns the distance moved back,
    // -1 when no mark is set.
    virtual int32 ResetToMark() = 0;
};
