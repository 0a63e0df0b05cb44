#include "foundation/services/GLockFile.h"

#include "foundation/core/GBuffer.h"
#include "foundation/core/GException.h"
#include "foundation/services/PMacLockFileImp.h"
#include "foundation/services/PUNIXFileContents.h"

#include <unistd.h>

namespace {

constexpr int32 kLockFileInUseID = 40093;

}  // namespace

GLockFile::GLockFile(const GPathName& inPath) : mImp(new PMacLockFileImp(inPath)) {}

GLockFile::GLockFile(const GLockFile& inOther) : mImp(new PMacLockFileImp(inOther.GetPathName())) {}

GLockFile::~GLockFile()
{
    delete mImp;
}

bool GLockFile::Lock(int inMode)
{
    return mImp->Lock(inMode);
}

void GLockFile::Unlock()
{
    mImp->Unlock();
}

bool GLockFile::IsLockedAs(int inMode) const
{
    return mImp->IsLockedAs(inMode) || (inMode == 1 && mImp->IsLockedAs(2));
}

const GPathName& GLockFile::GetPathName() const
{
    return mImp->GetPathName();
}

void GLockFile::Delete()
{
    if (mImp->IsLockedAs(1) || mImp->IsLockedAs(2))
        throw GSimpleException(kLockFileInUseID);
    // A file that cannot be removed is left behind: it only costs an empty file.
    ::unlink(PUNIXSystemPathBytes(GetPathName()).GetCString());
}
