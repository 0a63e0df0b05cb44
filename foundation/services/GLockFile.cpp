#include "foundation/services/GLockFile.h"

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/services/PMacLockFileImp.h"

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
        throw GSimpleException(GErrorID::kLockFileInUse);
    try {
        GFileSystem::DeleteFile(GetPathName());
    } catch (const GException&) {
        // A lock file that cannot be removed only costs an empty file.
    }
}
