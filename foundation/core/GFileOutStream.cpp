#include "foundation/core/GFileOutStream.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/PMacFileSystemImp.h"

GFileOutStream::GFileOutStream(const GPathName& inPath, bool inTruncate) : mFile(new GUNIXFile(inPath, false))
{
    // Made by the file system under the umask; the create flag alone would make it owner-only.
    PMacFileSystemImp::CheckPath(inPath);
    if (!PMacFileSystemImp::IsFile(inPath))
        PMacFileSystemImp::CreateFile(inPath);
    const int32 flags =
        PUNIXFileImp::kWrite | PUNIXFileImp::kCreate | (inTruncate ? PUNIXFileImp::kTruncate : 0);
    mFile->Open(flags);
}

GFileOutStream::GFileOutStream(GUNIXFile* inFile) : mFile(inFile, false)
{
    StartAtBeginning();
}

GFileOutStream::GFileOutStream(GAutoPtr<GUNIXFile>& ioFile) : mFile(ioFile.Get(), ioFile.Owns())
{
    ioFile.Release();
    StartAtBeginning();
}

GFileOutStream::~GFileOutStream()
{
    if (!mFile.Owns())
        mFile->Flush();
}

void GFileOutStream::StartAtBeginning()
{
    if (mFile->GetLogicalPosition() != 0)
        mFile->SetPendingPosition(0);
}

int32 GFileOutStream::Write(const GBuffer& data)
{
    return mFile->Write(data);
}

int64 GFileOutStream::Seek(int64 offset)
{
    GExceptionContextGuard context(mFile->GetPathName());
    const int64 start = mFile->GetFilePosition();
    if (offset + start != mFile->GetLogicalPosition())
        mFile->SetPendingPosition(offset + start);
    return mFile->GetFilePosition() - start;
}

void GFileOutStream::Rewind()
{
    if (mFile->GetLogicalPosition() != 0)
        mFile->SetPendingPosition(0);
}

void GFileOutStream::Flush()
{
    mFile->Flush();
}

int64 GFileOutStream::GetSize()
{
    if (mFile->GetKnownSize() < 0) {
        GExceptionContextGuard context(mFile->GetPathName());
        mFile->SetKnownSize(mFile->PUNIXFileImp::GetSize());
    }
    return mFile->GetKnownSize();
}
