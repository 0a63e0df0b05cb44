/*
 * Resolves the symbolic links in a path one component at a time and reports the outcome as a code,
 * which the public methods turn into an exception, a bool or nothing at all. CocoaResolveAliases
 * walks the components with NextComponent and joins each onto the prefix resolved so far. A
 * component that is a link is replaced by its real path, so later components are joined under the
 * link's target. IsFolder and IsFile build on that walk, then stat the resolved path; links are
 * what count as aliases here.
 */
#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <cerrno>

using namespace PMacFileSupport;

namespace {

// Every component of the path, "/" first, as the walk meets them.
bool NextComponent(const std::string& inText, size_t& ioPosition, std::string& outComponent)
{
    // Runs of slashes are skipped, so "//a///b" yields "a" and then "b", and a trailing slash
    // yields nothing more.
    while (ioPosition < inText.size() && inText[ioPosition] == '/')
        ++ioPosition;
    if (ioPosition >= inText.size())
        return false;
    size_t end = inText.find('/', ioPosition);
    if (end == std::string::npos)
        end = inText.size();
    outComponent = inText.substr(ioPosition, end - ioPosition);
    ioPosition = end;
    return true;
}

}  // namespace

int16 PMacFileSystemImp::CocoaResolveAliases(const GPathName& inPath, GPathName& outResolved,
                                             bool* outWasAlias)
{
    PMacAutoreleasePool pool;
    std::string text;
    if (!TryUsableText(inPath, text))
        return kBadNameErr;
    std::string prefix = "/";
    bool wasAlias = false;
    bool failed = false;
    size_t position = 0;
    std::string component;
    // Example: for "/x/ln/y" with ln linking to /real, the prefix goes "/x", then "/real", then
    // "/real/y". The walk stops at the first link that RealPath cannot resolve.
    while (!failed && NextComponent(text, position, component)) {
        std::string candidate = JoinText(prefix, component);
        struct stat status;
        // A component that cannot be lstat'ed, a missing one for instance, is joined as it stands;
        // only the existence check after the loop judges the result.
        if (LStat(candidate, status) && S_ISLNK(status.st_mode)) {
            wasAlias = true;
            failed = !RealPath(candidate, candidate);
        }
        prefix = candidate;
    }
    if (outWasAlias != nullptr)
        *outWasAlias = wasAlias;
    if (failed)
        return kNotFoundErr;
    // outResolved is set before the existence check, so it is filled even when the code returned
    // is an error.
    outResolved = FromSystemText(prefix);
    if (Exists(prefix))
        return kNoErr;
    // The resolved path is missing here: kNotFoundErr when the unresolved text exists,
    // kAccessDeniedErr when it does not.
    return Exists(text) ? kNotFoundErr : kAccessDeniedErr;
}

bool PMacFileSystemImp::ResolveAliases(const GPathName& inPath, GPathName& outResolved)
{
    GExceptionContextGuard context(inPath);
    bool wasAlias = false;
    ThrowOSError(CocoaResolveAliases(inPath, outResolved, &wasAlias));
    return wasAlias;
}

bool PMacFileSystemImp::TryResolveAliases(const GPathName& inPath, GPathName& outResolved)
{
    GExceptionContextGuard context(inPath);
    bool wasAlias = false;
    int16 code = CocoaResolveAliases(inPath, outResolved, &wasAlias);
    // Only kNotFoundErr becomes false without a throw; outResolved may already have been set by
    // the walk.
    if (code == kNotFoundErr)
        return false;
    ThrowOSError(code);
    return wasAlias;
}

int16 PMacFileSystemImp::GetAliasResolutionCode(const GPathName& inPath, GPathName& outResolved,
                                                bool* outWasAlias)
{
    // The flag is reset first because CocoaResolveAliases returns kBadNameErr before it ever
    // writes the flag.
    if (outWasAlias != nullptr)
        *outWasAlias = false;
    return CocoaResolveAliases(inPath, outResolved, outWasAlias);
}

bool PMacFileSystemImp::ResolveAliasesQuiet(const GPathName& inPath, GPathName& outResolved)
{
    bool wasAlias = false;
    // The code is ignored, so a bad name leaves outResolved untouched and returns false.
    CocoaResolveAliases(inPath, outResolved, &wasAlias);
    return wasAlias;
}

bool PMacFileSystemImp::IsAlias(const GPathName& inPath)
{
    return CocoaIsAliasFile(inPath);
}

// Finder aliases are symbolic links on Linux.
bool PMacFileSystemImp::CocoaIsAliasFile(const GPathName& inPath)
{
    std::string text = UsableText(inPath);
    struct stat status;
    if (LStat(text, status))
        return S_ISLNK(status.st_mode);
    // A missing path or a non-folder component means no alias; any other lstat error throws.
    if (errno == ENOENT || errno == ENOTDIR)
        return false;
    ThrowSystemError(errno);
}

bool PMacFileSystemImp::IsFolder(const GPathName& inPath)
{
    GPathName resolved;
    int16 code = CocoaResolveAliases(inPath, resolved, nullptr);
    // Missing or inaccessible is false here, while kBadNameErr throws through ThrowOSError.
    if (code == kAccessDeniedErr || code == kNotFoundErr)
        return false;
    ThrowOSError(code);
    return CocoaIsFolder(resolved);
}

bool PMacFileSystemImp::IsFile(const GPathName& inPath)
{
    GPathName resolved;
    int16 code = CocoaResolveAliases(inPath, resolved, nullptr);
    if (code == kAccessDeniedErr || code == kBadNameErr)
        return false;
    // Unlike IsFolder, kNotFoundErr answers true here, before any stat is made.
    if (code == kNotFoundErr)
        return true;
    bool isDirectory = false;
    return CocoaIsDirectory(resolved, &isDirectory) == kNoErr && !isDirectory;
}

bool PMacFileSystemImp::CocoaIsFolder(const GPathName& inPath)
{
    struct stat status;
    if (!Stat(UsableText(inPath), status))
        throw GCustomException(GErrorID::kNotFoundOrUnreadable);
    return S_ISDIR(status.st_mode);
}

int16 PMacFileSystemImp::CocoaIsDirectory(const GPathName& inPath, bool* outIsDirectory)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        return kBadNameErr;
    struct stat status;
    // Every stat failure, not only a missing item, is reported as kNotFoundErr.
    if (!Stat(text, status))
        return kNotFoundErr;
    if (outIsDirectory != nullptr)
        *outIsDirectory = S_ISDIR(status.st_mode);
    return kNoErr;
}
