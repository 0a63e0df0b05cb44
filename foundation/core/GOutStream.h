#pragma once

#include "foundation/core/GTypes.h"

class GBuffer;

// A sink of bytes.
class GOutStream {
public:
    GOutStream() = default;
    GOutStream(const GOutStream&) = default;
    GOutStream& operator=(const GOutStream&) { return *this; }
    virtual ~GOutStream() = default;

    // Returns the number of bytes written.
    virtual int32 Write(const GBuffer& data) = 0;
    // Moves the write position by a signed offset; returns the distance moved.
    virtual int64 Seek(int64 offset);
    // Write position back to 0.
    virtual void Rewind();
    // Pushes buffered bytes to the device.
    virtual void Flush();
};
