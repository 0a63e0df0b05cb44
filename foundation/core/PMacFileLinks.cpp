#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/PMacHiddenParts.h"
#include "foundation/core/PMacItemCopy.h"
#include "foundation/core/PUNIXSystemException.h"

#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

using namespace PMacFileSupport;

GPathName PMacFileSystemImp::GetLinkTarget(const GPathName& inPath)
{
    GPathName target;
    int16 code = CocoaGetAliasTarget(inPath, target);
    struct stat status;
    if (code == kNotFoundErr && LStat(ToSystemText(inPath), status) && S_ISLNK(status.st_mode))
        ReadSymbolicLink(inPath, target);
    if (target.IsEmpty())
        return inPath;
    if (target.IsRelative())
        return GPathName(inPath.GetParent(), target);
    return target;
}

int16 PMacFileSystemImp::CocoaGetAliasTarget(const GPathName& inPath, GPathName& outTarget)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        return kBadNameErr;
    struct stat status;
    if (!LStat(text, status))
        return kAccessDeniedErr;
    outTarget.Clear();
    if (!S_ISLNK(status.st_mode)) {
        outTarget = inPath;
        return kNoErr;
    }
    std::string resolved;
    if (!RealPath(text, resolved))
        return kNotFoundErr;
    outTarget = FromSystemText(resolved);
    return kNoErr;
}

void PMacFileSystemImp::ReadSymbolicLink(const GPathName& inPath, GPathName& outTarget)
{
    std::string text = ToSystemText(inPath);
    std::vector<char> buffer(512);
    ssize_t length;
    while ((length = ::readlink(text.c_str(), buffer.data(), buffer.size())) == ssize_t(buffer.size()))
        buffer.resize(buffer.size() * 2);
    if (length < 0) {
        outTarget.Clear();
        return;
    }
    outTarget = FromSystemText(std::string(buffer.data(), size_t(length)));
}

void PMacFileSystemImp::CreateAlias(const GPathName& inAliasPath, const GPathName& inTargetPath)
{
    GExceptionContextGuard context(GErrorID::kCreatingAlias, inAliasPath, inTargetPath);
    int16 code = CocoaWriteAlias(inAliasPath, inTargetPath);
    if (code == kNotFoundErr) {
        CreateSymbolicLink(inAliasPath, inTargetPath);
        code = kNoErr;
    }
    ThrowOSError(code);
}

// Aliases are symbolic links on Linux, so an alias to an existing item is one too.
int16 PMacFileSystemImp::CocoaWriteAlias(const GPathName& inAliasPath, const GPathName& inTargetPath)
{
    std::string alias;
    std::string target;
    if (!TryUsableText(inAliasPath, alias) || !TryUsableText(inTargetPath, target))
        return kBadNameErr;
    if (Exists(alias))
        return kDuplicateErr;
    if (!Exists(target))
        return kNotFoundErr;
    if (::symlink(target.c_str(), alias.c_str()) != 0)
        ThrowSystemError(errno);
    return kNoErr;
}

void PMacFileSystemImp::CreateSymbolicLink(const GPathName& inLinkPath, const GPathName& inTargetPath)
{
    GExceptionContextGuard context(GErrorID::kCreatingAlias, inLinkPath, inTargetPath);
    if (IsFile(inLinkPath))
        throw GSimpleException(GErrorID::kDuplicate);
    if (::symlink(ToSystemText(inTargetPath).c_str(), ToSystemText(inLinkPath).c_str()) != 0) {
        if (RefusesLinks(errno))
            ThrowLinksRefused(ToSystemText(inLinkPath), ToSystemText(inLinkPath));
        throw PUNIXSystemException(errno);
    }
}

bool PMacFileSystemImp::ReplaceFile(const GPathName& inTarget, const GPathName& inReplacement)
{
    return CocoaReplaceItem(ToSystemText(inTarget), ToSystemText(inReplacement));
}

// One atomic rename on one file system; across file systems the replacement is
// first copied beside the target, so the target is never missing.
bool PMacFileSystemImp::CocoaReplaceItem(const std::string& inTarget, const std::string& inReplacement)
{
    if (inTarget.empty() || inTarget[0] != '/' || inReplacement.empty() || inReplacement[0] != '/')
        throw GCustomException(GErrorID::kBadName);
    // A link put over what it leads to would leave a link to itself; a hard link put over its twin
    // would do nothing at all.
    if (IsSourceOrItsTarget(inReplacement, inTarget))
        throw GSimpleException(GErrorID::kSameFile);
    if (::rename(inReplacement.c_str(), inTarget.c_str()) == 0) {
        PMacItemCopy::SyncPlaced(inTarget);
        return true;
    }
    if (errno != EXDEV)
        ThrowSystemError(errno);
    // A fresh name beside the target; the copy refuses to overwrite anything there.
    const std::string beside = PMacHiddenParts::SiblingFor(inTarget, "replacement");
    PMacHiddenParts::PartLock lock;
    PMacItemCopy::CopyItem(inReplacement, beside, PMacItemCopy::Purpose::kCopy, &lock);
    if (::rename(beside.c_str(), inTarget.c_str()) != 0) {
        int error = errno;
        ::unlink(beside.c_str());
        ThrowSystemError(error);
    }
    // The replacement goes only once the target holds it on the disk.
    PMacItemCopy::SyncPlaced(inTarget);
    ::unlink(inReplacement.c_str());
    return true;
}

bool PMacFileSystemImp::IsSameFile(const GPathName& inPath1, const GPathName& inPath2,
                                   bool inByResourceIdentifier)
{
    if (inByResourceIdentifier)
        return CocoaIsSameResource(inPath1, inPath2);
    struct stat a;
    struct stat b;
    if (!Stat(ToSystemText(inPath1), a) || !Stat(ToSystemText(inPath2), b))
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec;
}

// The same item named by the same text: a link to a file is not the file here.
bool PMacFileSystemImp::CocoaIsSameResource(const GPathName& inPath1, const GPathName& inPath2)
{
    std::string first = UsableText(inPath1);
    std::string second = UsableText(inPath2);
    struct stat a;
    struct stat b;
    if (!LStat(first, a) || !LStat(second, b))
        ThrowSystemError(errno);
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && first == second;
}
