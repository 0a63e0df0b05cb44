#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GInStream.h"

// Gives any input stream unread, mark and reset by reading it in blocks. The reader
// can step back over what it read of the current block plus the whole previous block.
class GBufferedInStreamDecorator : public GBufferedInStream {
public:
    // The source stays the caller's.
    GBufferedInStreamDecorator(GInStream& source, int32 blockSize);
    // Takes ownership of the source.
    GBufferedInStreamDecorator(GInStream* source, int32 blockSize);
    GBufferedInStreamDecorator(const GBufferedInStreamDecorator&) = delete;
    GBufferedInStreamDecorator& operator=(const GBufferedInStreamDecorator&) = delete;
    ~GBufferedInStreamDecorator() override;

    GInStream* Clone() override;
    int32 Read(GBuffer& out, int32 count) override;
    void Rewind() override;
    int32 Unread(int32 count) override;
    void Mark() override;
    int32 ResetToMark() override;

private:
    // Points the cursor at the start of the current block.
    void EnterCurrentBlock();
    // Moves from the current block into the previous one, cursor at its end.
    void StepBackIntoPreviousBlock();
    bool FetchNextBlock();
    int32 CopyFromCurrentBlock(GBuffer& out, int32 wanted);

    int32 mBlockSize;
    GInStream* mSource;
    bool mOwnsSource;
    GBuffer mCurrent;
    GBuffer mPrevious;
    GBuffer mSpare;
    bool mSteppedBack = false;
    // Offsets into the current block; both 0 before the first read.
    int32 mCursor = 0;
    int32 mBlockEnd = 0;
    int32 mMarkCount = -1;
};
