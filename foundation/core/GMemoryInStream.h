#pragma once

#include "foundation/core/GInStream.h"

// Reads bytes held in memory: either a caller's buffer, read in place and live, or a
// buffer the stream took over and shares with its clones.
class GMemoryInStream : public GBufferedInStream {
public:
    // Reads the caller's buffer in place; it must outlive the stream.
    explicit GMemoryInStream(const GBuffer& data);
    // Takes over a buffer created with new.
    explicit GMemoryInStream(GBuffer* data);
    // Shares the holder of a taken-over buffer; a stream over a caller's buffer
    // gives a stream over its own copy of it.
    GMemoryInStream(const GMemoryInStream& other);
    GMemoryInStream& operator=(const GMemoryInStream&) = delete;
    ~GMemoryInStream() override;

    GInStream* Clone() override;
    int32 Read(GBuffer& out, int32 count) override;
    int64 Skip(int64 count) override;
    void Rewind() override;
    int32 Unread(int32 count) override;
    void Mark() override;
    int32 ResetToMark() override;

    int32 GetLength() const;

private:
    struct SharedHolder {
        GBuffer* buffer;
        int32 references;
    };

    const GBuffer& Data() const;

    const GBuffer* mBorrowed = nullptr;
    SharedHolder* mShared = nullptr;
    int32 mPosition = 0;
    int32 mMark = -1;
};
