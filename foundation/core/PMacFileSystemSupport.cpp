#include "foundation/core/PMacFileSystemSupport.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"

#include "foundation/core/GCustomException.h"
#include "foundation/core/PMacFileSystemImp.h"

#include <fcntl.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace PMacFileSupport {

bool TryUsableText(const GPathName& inPath, std::string& outText)
{
    outText = PMacFileSystemImp::ToSystemText(inPath);
    return !outText.empty() && outText[0] == '/' && outText.find('\0') == std::string::npos;
}

std::string UsableText(const GPathName& inPath)
{
    std::string text;
    if (!TryUsableText(inPath, text))
        throw GCustomException(GErrorID::kBadName);
    return text;
}

bool LStat(const std::string& inText, struct stat& outStatus)
{
    return ::lstat(inText.c_str(), &outStatus) == 0;
}

bool Stat(const std::string& inText, struct stat& outStatus)
{
    return ::stat(inText.c_str(), &outStatus) == 0;
}

bool Exists(const std::string& inText)
{
    struct stat status;
    return LStat(inText, status);
}

bool SameItem(const std::string& inA, const std::string& inB)
{
    struct stat a;
    struct stat b;
    return LStat(inA, a) && LStat(inB, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool RenameNoReplace(const std::string& inFrom, const std::string& inTo)
{
    if (::renameat2(AT_FDCWD, inFrom.c_str(), AT_FDCWD, inTo.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (Exists(inTo)) {
        errno = EEXIST;
        return false;
    }
    return ::rename(inFrom.c_str(), inTo.c_str()) == 0;
}

bool RealPath(const std::string& inText, std::string& outResolved)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(inText.c_str(), nullptr), &std::free);
    if (!resolved)
        return false;
    outResolved = resolved.get();
    return true;
}

std::string ParentText(const std::string& inText)
{
    size_t slash = inText.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : inText.substr(0, slash);
}

std::string NameText(const std::string& inText)
{
    size_t slash = inText.find_last_of('/');
    return slash == std::string::npos ? inText : inText.substr(slash + 1);
}

std::string JoinText(const std::string& inFolder, const std::string& inName)
{
    if (inFolder.empty() || inFolder.back() == '/')
        return inFolder + inName;
    return inFolder + "/" + inName;
}

}  // namespace PMacFileSupport
