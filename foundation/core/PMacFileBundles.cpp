/*
 * Answers bundle questions for folders: whether a folder is a bundle or a framework, which
 * enclosing folder is its root, and what version and executable its Contents/Info.plist names.
 * Aliases are resolved through Resolved, which throws when resolution fails. The root searches
 * walk up through the parents in FindRoot, with IsBundle or IsFramework as the test. Info.plist
 * values come from a plain text search rather than a property-list parser, so a key is found only
 * when a <string> element follows it.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GExceptionContext.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

using namespace PMacFileSupport;

namespace {

// Callers get either the fully resolved path or the exception that matches the failure code.
GPathName Resolved(const GPathName& inPath)
{
    GPathName resolved;
    PMacFileSystemImp::ThrowOSError(PMacFileSystemImp::CocoaResolveAliases(inPath, resolved, nullptr));
    return resolved;
}

// The leading number of a version element; beyond 32 bits it stops at the nearest limit.
int32 VersionNumber(const char* inText)
{
    // strtoll skips leading blanks and stops at the first non-digit: "12b" gives 12, text with no
    // number gives 0, and "5000000000" is clamped to 2147483647.
    long long value = std::strtoll(inText, nullptr, 10);
    value = std::max<long long>(value, std::numeric_limits<int32>::min());
    return int32(std::min<long long>(value, std::numeric_limits<int32>::max()));
}

// The string value of a key in the bundle's Contents/Info.plist; empty when absent.
std::string InfoValue(const GPathName& inBundle, const char* inKey)
{
    // A missing or unreadable file leaves the stream empty, so text is empty and the key search
    // below returns an empty value.
    std::ifstream file(PMacFileSystemImp::ToSystemText(inBundle) + "/Contents/Info.plist");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string keyTag = std::string("<key>") + inKey + "</key>";
    // The first occurrence of the key tag wins, wherever it stands in the file.
    size_t key = text.find(keyTag);
    if (key == std::string::npos)
        return std::string();
    size_t value = text.find_first_not_of(" \t\r\n", key + keyTag.size());
    const std::string open = "<string>";
    if (value == std::string::npos || text.compare(value, open.size(), open) != 0)
        return std::string();
    value += open.size();
    // The value runs to the next '<' with no entity decoding, so "<string>1.2</string>" yields
    // "1.2".
    size_t end = text.find('<', value);
    return end == std::string::npos ? std::string() : text.substr(value, end - value);
}

// Tests inPath first, then each parent in turn. The stop check comes before the test, so the root
// and any item directly inside /Volumes are never accepted and throw inFailureID instead.
void FindRoot(const GPathName& inPath, GPathName& outRoot, bool (*inIsRoot)(const GPathName&),
              int32 inFailureID)
{
    GExceptionContextGuard context(inPath);
    outRoot = inPath;
    for (;;) {
        std::string text = PMacFileSystemImp::ToSystemText(outRoot);
        if (outRoot.GetName().IsEmpty() || text == "/" || ParentText(text) == "/Volumes")
            throw GSimpleException(inFailureID);
        if (inIsRoot(outRoot))
            return;
        outRoot = outRoot.GetParent();
    }
}

}  // namespace

bool PMacFileSystemImp::IsBundle(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    // The folder test uses the resolved item, while the extension test below uses the name as
    // given.
    if (!IsFolder(Resolved(inPath)))
        return false;
    GString extension = inPath.GetExtension();
    if (extension == GString("app") || extension == GString("bundle") || extension == GString("pkg")
        || extension == GString("mpkg"))
        return true;
    if (CocoaIsPackage(inPath))
        return true;
    // Any other folder counts as a bundle when it holds a file at Contents/PkgInfo.
    return IsFile(GPathName(inPath, GPathName("Contents/PkgInfo")));
}

// Linux knows no package folders beyond the naming rules above.
bool PMacFileSystemImp::CocoaIsPackage(const GPathName&)
{
    return false;
}

bool PMacFileSystemImp::IsFramework(const GPathName& inPath)
{
    GExceptionContextGuard context(inPath);
    return IsFolder(Resolved(inPath)) && inPath.GetExtension() == GString("framework");
}

void PMacFileSystemImp::FindPackageRoot(const GPathName& inPath, GPathName& outRoot)
{
    FindRoot(inPath, outRoot, &PMacFileSystemImp::IsBundle, GErrorID::kPackageRootNotFound);
}

void PMacFileSystemImp::FindFrameworkRoot(const GPathName& inPath, GPathName& outRoot)
{
    FindRoot(inPath, outRoot, &PMacFileSystemImp::IsFramework, GErrorID::kFrameworkRootNotFound);
}

void PMacFileSystemImp::GetBundleVersion(const GPathName& inBundlePath, int32& outMajor, int32& outMinor)
{
    GExceptionContextGuard context(inBundlePath);
    // This fails only when the resolved path is not a folder; a folder without the version key
    // still succeeds with 0.0.
    if (!CocoaGetBundleShortVersion(Resolved(inBundlePath), outMajor, outMinor))
        throw GSimpleException(GErrorID::kVersionNotFound);
}

// Any folder is a bundle to the platform; a version without a minor number has minor 0.
bool PMacFileSystemImp::CocoaGetBundleShortVersion(const GPathName& inPath, int32& outMajor, int32& outMinor)
{
    if (!IsFolder(inPath))
        return false;
    // "2.5.1" gives major 2 and minor 5 because parsing stops at the second dot; "3" gives 3 and
    // 0; a missing key gives 0 and 0.
    std::string version = InfoValue(inPath, "CFBundleShortVersionString");
    outMajor = VersionNumber(version.c_str());
    size_t dot = version.find('.');
    outMinor = dot == std::string::npos ? 0 : VersionNumber(version.c_str() + dot + 1);
    return true;
}

void PMacFileSystemImp::GetBundleExecutablePath(const GPathName& inBundlePath, GPathName& outPath)
{
    std::string executable =
        IsFolder(inBundlePath) ? InfoValue(inBundlePath, "CFBundleExecutable") : std::string();
    // An empty name, a name containing '/', or a bundle path that is not a folder all yield the
    // bundle path itself rather than a path inside Contents/MacOS.
    if (executable.empty() || executable.find('/') != std::string::npos)
        outPath = inBundlePath;
    else
        outPath = GPathName(inBundlePath, FromSystemText("Contents/MacOS/" + executable));
}
