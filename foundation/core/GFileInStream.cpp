#include "foundation/core/GFileInStream.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GExceptionContext.h"

#include <algorithm>
#include <memory>

GFileInStream::GFileInStream(const GPathName& inPath)
{
    auto file = std::make_unique<GUNIXFile>(inPath, false);
    file->Open(PUNIXFileImp::kRead);
    mShared = new SharedFile{file.release(), {1}};
}

GFileInStream::GFileInStream(SharedFile* inShared) : mShared(inShared)
{
    ++mShared->count;
}

GFileInStream::~GFileInStream()
{
    if (--mShared->count == 0) {
        delete mShared->file;
        delete mShared;
    }
}

GInStream* GFileInStream::Clone()
{
    auto* clone = new GFileInStream(mShared);
    clone->mPosition = mPosition;
    return clone;
}

int32 GFileInStream::Read(GBuffer& out, int32 count)
{
    GUNIXFile& file = *mShared->file;
    PUNIXMutexLocker locker(file.GetMutex());
    // Streams sharing the file each read at their own position.
    if (file.GetLogicalPosition() != mPosition)
        file.SetPendingPosition(mPosition);
    const int32 got = file.Read(out, count);
    if (got == 0)
        return -1;
    mPosition += got;
    return got;
}

int64 GFileInStream::Skip(int64 count)
{
    const int64 skipped = std::max<int64>(0, std::min(count, GetSize() - mPosition));
    mPosition += skipped;
    return skipped;
}

void GFileInStream::Rewind()
{
    mPosition = 0;
}

int64 GFileInStream::GetSize()
{
    GUNIXFile& file = *mShared->file;
    PUNIXMutexLocker locker(file.GetMutex());
    if (file.GetKnownSize() < 0) {
        GExceptionContextGuard context(file.GetPathName());
        file.SetKnownSize(file.PUNIXFileImp::GetSize());
    }
    return file.GetKnownSize();
}
