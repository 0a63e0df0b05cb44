#pragma once

#include "foundation/core/GPathName.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXFileImp.h"
#include "foundation/core/PUNIXMutexImp.h"

class GBuffer;

// An open file: path, descriptor, logical position and cached size, shared by the
// streams opened on it. The logical position is where the next read or write
// goes; a pending seek moves the descriptor there first.
template <class Imp>
class GFileBase : public Imp {
public:
    GFileBase(const GPathName& inPath, bool inDeleteOnClose);
    // Closes the file (and deletes it when asked to); errors are dropped.
    ~GFileBase() override;

    int64 GetFilePosition() override;
    const GPathName& GetPathName() const override { return mPath; }
    int64 GetLogicalPosition() const override { return mLogicalPosition; }
    void SetLogicalPosition(int64 inPosition) override { mLogicalPosition = inPosition; }
    int64 GetKnownSize() const override { return mKnownSize; }
    void SetKnownSize(int64 inSize) override { mKnownSize = inSize; }
    bool IsReopenPending() const override { return mReopenPending; }
    virtual bool IsOpen() const { return mOpen; }
    virtual void SetOpen(bool inOpen) { mOpen = inOpen; }

    // Opens with the flags of the file layer when not open yet.
    void Open(int32 inFlags);
    // Empties out; 0 for a count below 1 and at the end of the file.
    int32 Read(GBuffer& out, int32 inCount);
    int32 Write(const GBuffer& inData);

    bool IsSeekPending() const { return mSeekPending; }
    // Moves the logical position; the descriptor follows at the next read or write.
    void SetPendingPosition(int64 inPosition);
    void SetReopenPending(bool inPending) { mReopenPending = inPending; }
    int32 GetOpenFlags() const { return mOpenFlags; }
    PUNIXMutexImp& GetMutex() { return mMutex; }

private:
    void DoPendingSeek();

    GPathName mPath;
    bool mReopenPending = false;
    int32 mOpenFlags = 0;
    bool mDeleteOnClose;
    bool mOpen = false;
    bool mSeekPending = false;
    int64 mLogicalPosition = 0;
    int64 mKnownSize = -1;
    PUNIXMutexImp mMutex;
};

extern template class GFileBase<PUNIXFileImp>;
