/*
 * Creates files and folders, creating any missing parent folders first. PreparedParent calls
 * CreateFolder, which calls PreparedParent again, until an existing folder or the root is reached.
 * When an item of the same kind is already there, creation counts as success but returns false; an
 * item of the other kind throws. The Cocoa functions report results as codes, and the public
 * functions turn those codes into exceptions through ThrowOSError.
 */
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GFileKind.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

using namespace PMacFileSupport;

namespace {

// Any exception during the test is read as "not a folder", so the caller goes on to create it.
bool IsFolderQuietly(const GPathName& inPath)
{
    try {
        return PMacFileSystemImp::IsFolder(inPath);
    } catch (const GException&) {
        return false;
    }
}

// The parent of inPath as an existing folder with its aliases resolved, created when missing.
GPathName PreparedParent(const GPathName& inPath)
{
    GPathName parent = inPath.GetParent();
    if (IsFolderQuietly(parent)) {
        GPathName resolved;
        PMacFileSystemImp::ThrowOSError(PMacFileSystemImp::CocoaResolveAliases(parent, resolved, nullptr));
        return resolved;
    }
    // A newly created parent is returned as given, without alias resolution.
    PMacFileSystemImp::CreateFolder(parent);
    return parent;
}

}  // namespace

// New files and folders get the process umask: they are never opened to everyone.
bool PMacFileSystemImp::CreateFile(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    // The new item is named inside the resolved parent, so an alias parent leads to its target
    // folder.
    GPathName target(PreparedParent(inPath), GPathName(inPath.GetName()));
    int16 code = CocoaCreateFile(target);
    bool created = code == kNoErr;
    // If a file already stands at target, kDuplicateErr becomes success with created false; if a
    // folder stands there, the error is kept and thrown.
    if (code == kDuplicateErr && IsFile(target))
        code = kNoErr;
    ThrowOSError(code);
    return created;
}

bool PMacFileSystemImp::CreateFolder(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    // This ends the recursion through PreparedParent, because the root has no parent to prepare.
    if (ToSystemText(inPath) == "/")
        return false;
    GPathName target(PreparedParent(inPath), GPathName(inPath.GetName()));
    int16 code = CocoaCreateFolder(target);
    bool created = code == kNoErr;
    if (code == kDuplicateErr && IsFolder(target))
        code = kNoErr;
    ThrowOSError(code);
    return created;
}

bool PMacFileSystemImp::EnsureParentFolder(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    GPathName parent = inPath.GetParent();
    if (IsFolderQuietly(parent))
        return true;
    return CreateFolder(parent);
}

bool PMacFileSystemImp::CreateFileOfKind(GPathName& ioPath, const GFileKind* inKind, bool inAddExtension)
{
    if (inAddExtension && inKind != nullptr)
        ioPath.SetExtension(inKind->GetExtension());
    bool created = CreateFile(ioPath);
    if (inKind != nullptr) {
        GExceptionContextGuard context(ioPath);
        // The codes are written even when the file already existed and created is false.
        CocoaSetCodes(ioPath, inKind->GetCreatorCode(), inKind->GetTypeCode());
    }
    return created;
}

void PMacFileSystemImp::SetKindExtension(GPathName& ioPath, const GFileKind& inKind)
{
    ioPath.SetExtension(inKind.GetExtension());
}

int16 PMacFileSystemImp::CocoaCreateFile(const GPathName& inPath)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        return kBadNameErr;
    if (Exists(text))
        return kDuplicateErr;
    // O_EXCL still fails if an item appears after the Exists check, and O_NOFOLLOW refuses a link
    // as the last component; both failures come back as mapped errno codes.
    int descriptor = ::open(text.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0)
        return ErrnoToOSError(errno);
    ::close(descriptor);
    return kNoErr;
}

int16 PMacFileSystemImp::CocoaCreateFolder(const GPathName& inPath)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        return kBadNameErr;
    if (::mkdir(text.c_str(), 0777) == 0)
        return kNoErr;
    // Unlike CocoaCreateFile, any failure other than an existing item throws here instead of
    // returning a code.
    if (errno == EEXIST)
        return kDuplicateErr;
    ThrowSystemError(errno);
}
