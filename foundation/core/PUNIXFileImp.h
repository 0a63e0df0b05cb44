#pragma once

#include "foundation/core/GCommonFileImp.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXFileLocks.h"

class GBuffer;
class GPathName;

// The POSIX file layer: opens with advisory whole-file locks, reads, writes, seeks
// and asks for sizes. Every failing system call throws PUNIXSystemException with
// errno. The position bookkeeping lives in the file object (GFileBase), reached
// through the virtual operations.
class PUNIXFileImp : public GCommonFileImp {
public:
    // Open flags.
    static constexpr int32 kRead = 0x01;
    static constexpr int32 kWrite = 0x02;
    static constexpr int32 kCreate = 0x04;  // missing parent folder and file are created
    static constexpr int32 kTruncate = 0x08;
    static constexpr int32 kSharedRead = 0x10;   // no record read lock, a shared open lock instead
    static constexpr int32 kSharedWrite = 0x20;  // no record write lock, a shared open lock instead

    // Closing is the file object's job.
    ~PUNIXFileImp() override;

    virtual int64 GetFilePosition() = 0;
    virtual const GPathName& GetPathName() const = 0;
    virtual int64 GetLogicalPosition() const = 0;
    virtual void SetLogicalPosition(int64 inPosition) = 0;
    virtual int64 GetKnownSize() const = 0;
    virtual void SetKnownSize(int64 inSize) = 0;
    virtual bool IsReopenPending() const = 0;

    void Open(int32 inFlags);
    void Close();
    void Reopen(int32 inFlags);
    // One read() of up to inSize bytes; 0 at the end of the file.
    int32 Read(GBuffer& out, int32 inSize);
    // Writes every byte (a partial write is continued); a failure throws after
    // the bytes that did reach the file have been counted.
    int32 Write(const GBuffer& inData);
    // -1 for a closed file object whose path does not exist. Never moves the
    // descriptor or the logical position.
    int64 GetSize();
    int64 GetPosition();
    // Moves the descriptor to the logical position when they differ.
    void SeekToPosition();
    void Flush();
    void LockRange(int64 inStart, int64 inLength, bool inLock, bool inExclusive);
    static bool IsLockedByAnotherProcess(const GPathName& inPath);
    // The same for a path whose last element is no alias: nothing on it is resolved.
    static bool IsItemLockedByAnotherProcess(const GPathName& inItem);

    int32 GetDescriptor() const { return mDescriptor; }

protected:
    PUNIXFileImp() = default;

private:
    void AdvancePosition(int64 inCount);
    void TakeLocks(int inDescriptor, int32 inFlags);

    int32 mDescriptor = -1;
    PUNIXFileLocks::Held mLock;
};
