/*
 * Deletes files and folders. The locked flag is removed first and restored if the removal fails
 * while the item is still there. The public functions check the kind of item, then go through
 * DeleteUnlocked to CocoaDeleteItem, whose kind argument is 1 for folders only, 0 for non-folders
 * only, and any other value for either. Folders are removed with rmdir, so only empty ones go.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <unistd.h>
#include <cerrno>

using namespace PMacFileSupport;

namespace {

// Removes the item unlocking it first; a refused removal leaves it locked again.
int16 DeleteUnlocked(const GPathName& inPath, int32 inKind)
{
    // Only the item's own flag is lifted; an item on a read-only volume is left as it is.
    bool wasLocked = PMacFileSystemImp::GetLockStatusUnresolved(inPath) == PMacFileSystemImp::kLockedFlag;
    if (wasLocked) {
        GExceptionContextGuard context(inPath);
        PMacFileSystemImp::CocoaSetUserImmutable(inPath, false);
    }
    int16 code = PMacFileSystemImp::CocoaDeleteItem(inPath, inKind);
    if (code != PMacFileSystemImp::kNoErr && wasLocked && Exists(PMacFileSystemImp::ToSystemText(inPath)))
        PMacFileSystemImp::CocoaSetUserImmutable(inPath, true);
    return code;
}

}  // namespace

bool PMacFileSystemImp::DeleteFile(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    if (IsFile(inPath))
        return DeleteFileItem(inPath);
    if (IsFolder(inPath))
        throw GSimpleException(GErrorID::kIsAFolder);
    // A missing item is not an error, so the result is simply false.
    return false;
}

bool PMacFileSystemImp::DeleteFileItem(const GPathName& inPath)
{
    // Kind 2 accepts either kind of item, so a link to a folder is removed as well.
    int16 code = DeleteUnlocked(inPath, 2);
    if (code == kNotFoundErr)
        return false;
    ThrowOSError(code);
    return true;
}

bool PMacFileSystemImp::DeleteFolder(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    if (!IsFolder(inPath)) {
        if (IsFile(inPath))
            throw GSimpleException(GErrorID::kNotAFolder);
        return false;
    }
    // A link to a folder is removed as a link, and the target folder is left untouched.
    if (CocoaIsAliasFile(inPath))
        return DeleteFileItem(inPath);
    int16 code = DeleteUnlocked(inPath, 1);
    // A folder that is not empty fails rmdir and is reported as access denied, so the result is
    // false rather than an exception.
    if (code == kAccessDeniedErr || code == kNotFoundErr)
        return false;
    ThrowOSError(code);
    return true;
}

// Folders are removed only when empty: the callers that want a whole tree gone
// walk it themselves, so nothing is lost by a mistaken path.
int16 PMacFileSystemImp::CocoaDeleteItem(const GPathName& inPath, int32 inKind)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        return kBadNameErr;
    struct stat status;
    // LStat does not follow links, so a link is judged by itself and not by its target.
    if (!LStat(text, status))
        return kNotFoundErr;
    bool isFolder = S_ISDIR(status.st_mode);
    if ((inKind == 1 && !isFolder) || (inKind == 0 && isFolder))
        return kNotFoundErr;
    int result = isFolder ? ::rmdir(text.c_str()) : ::unlink(text.c_str());
    // Every failure becomes kAccessDeniedErr, and the errno is not kept.
    return result == 0 ? kNoErr : kAccessDeniedErr;
}

bool PMacFileSystemImp::UnlinkFile(const GPathName& inPath, GPathName& outDeletedPath)
{
    outDeletedPath = inPath;
    if (::unlink(ToSystemText(outDeletedPath).c_str()) == 0)
        return true;
    // Only a name too long for unlink gets a second attempt: CocoaTrashItem moves the item, it is
    // unlinked at its new path, and outDeletedPath then holds that path.
    if (errno != ENAMETOOLONG)
        return false;
    try {
        GPathName trashed;
        CocoaTrashItem(outDeletedPath, trashed);
        outDeletedPath = trashed;
        return ::unlink(ToSystemText(outDeletedPath).c_str()) == 0;
    } catch (const GException&) {
        return false;
    }
}
