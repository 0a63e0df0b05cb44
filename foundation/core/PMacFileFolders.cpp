/*
 * Answers the folder queries of the file system layer on Linux, each ending by turning a system
 * path text into a GPathName with FromSystemText. Special folders come from CocoaGetSpecialFolder,
 * which maps a domain and a kind to XDG environment variables, Qt standard locations or fixed
 * system paths. For the user domain it also creates the folder with its missing parents.
 * Environment values count only when they are absolute paths, so relative or empty settings fall
 * back to folders under the home folder.
 */
#include "foundation/core/GCustomException.h"
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/core/PMacFileSystemSupport.h"

#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

using namespace PMacFileSupport;

namespace {

// Search domains accepted by CocoaGetSpecialFolder; the Get...Folder wrappers below pass these
// same values as plain 1 and 2.
constexpr int32 kUserDomain = 1;
constexpr int32 kLocalDomain = 2;

std::atomic<bool> sOptionFlag{true};

std::string ExecutableText()
{
    std::vector<char> buffer(4096);
    ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink writes no terminating null and cuts a long path silently, so a result that fills
    // the whole buffer counts as possibly cut and, like a failure, gives an empty text.
    return length > 0 && size_t(length) < buffer.size() ? std::string(buffer.data(), size_t(length))
                                                        : std::string();
}

std::string EnvironmentOr(const char* inName, const std::string& inFallback)
{
    const char* value = std::getenv(inName);
    // Only an absolute value is taken; an unset, empty or relative variable yields the fallback,
    // so XDG_CONFIG_HOME=config gives $HOME/.config for kind 4.
    return value != nullptr && value[0] == '/' ? std::string(value) : inFallback;
}

std::string HomeText()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    // Without an absolute HOME the effective user's password entry supplies the home, and "/" is
    // used where that entry or its folder is missing.
    struct passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::string(entry->pw_dir) : std::string("/");
}

std::string TemporaryText()
{
    return EnvironmentOr("TMPDIR", "/tmp");
}

std::string StandardLocation(QStandardPaths::StandardLocation inLocation, const char* inFallback)
{
    QString location = QStandardPaths::writableLocation(inLocation);
    // Qt gives an empty text when it cannot determine the location; the folder named inFallback
    // under the home folder is used then.
    return location.isEmpty() ? JoinText(HomeText(), inFallback) : location.toStdString();
}

// The Linux folder that stands for each folder kind of the user's domain.
std::string UserFolderText(int32 inKind)
{
    // Kind 9 is the only other kind CocoaGetSpecialFolder passes here, and it takes the default
    // branch.
    switch (inKind) {
    case 2:
        return StandardLocation(QStandardPaths::DocumentsLocation, "Documents");
    case 3:
        return JoinText(EnvironmentOr("XDG_DATA_HOME", JoinText(HomeText(), ".local/share")), "applications");
    case 4:
        return EnvironmentOr("XDG_CONFIG_HOME", JoinText(HomeText(), ".config"));
    case 5:
        return EnvironmentOr("XDG_DATA_HOME", JoinText(HomeText(), ".local/share"));
    case 8:
        return StandardLocation(QStandardPaths::DesktopLocation, "Desktop");
    default:
        return JoinText(EnvironmentOr("XDG_DATA_HOME", JoinText(HomeText(), ".local/share")), "Trash");
    }
}

// The machine-wide folders; these belong to the system and are never created.
std::string LocalFolderText(int32 inKind)
{
    switch (inKind) {
    case 2:
        return "/usr/share/doc";
    case 3:
        return "/opt";
    case 4:
        return "/etc/xdg";
    case 5:
        return "/usr/local/share";
    case 8:
        return "/usr/share/applications";
    default:
        return std::string();  // no machine-wide Trash
    }
}

// Creates the folder and its missing parents; a folder that cannot be there (a file in
// its place or on its way, no access) is a platform failure, as the file manager reports it.
void CreateFoldersOf(const std::string& inText)
{
    // Each prefix ending before a slash is made in turn, its failure ignored since it mostly
    // exists already; for "/home/a/.config" that is "/", "/home" and "/home/a", then the full path
    // below.
    for (size_t slash = 1; slash != std::string::npos; slash = inText.find('/', slash + 1))
        ::mkdir(inText.substr(0, slash).c_str(), 0777);
    // Whether the folder stands is decided by stat, not by mkdir: if it is missing, the mkdir
    // error is thrown unless it was none or EEXIST, in which case stat's own errno is thrown.
    int error = ::mkdir(inText.c_str(), 0777) == 0 ? 0 : errno;
    struct stat status;
    if (!Stat(inText, status))
        PMacFileSystemImp::ThrowSystemError(error != 0 && error != EEXIST ? error : errno);
    // Something other than a folder at the path is reported as EEXIST.
    if (!S_ISDIR(status.st_mode))
        PMacFileSystemImp::ThrowSystemError(EEXIST);
}

}  // namespace

void PMacFileSystemImp::GetApplicationPath(GPathName& outPath)
{
    outPath = FromSystemText(ExecutableText());
}

void PMacFileSystemImp::GetProcessExecutablePath(GPathName& outPath)
{
    GetApplicationPath(outPath);
}

// Linux has no bundle registry: the module is the file the library's code was loaded from.
void PMacFileSystemImp::GetModulePath(GPathName& outPath)
{
    // dladdr on a function of this code names the shared object or executable holding it; a
    // missing or relative name falls back to the executable path.
    Dl_info information;
    if (::dladdr(reinterpret_cast<void*>(&PMacFileSystemImp::GetModulePath), &information) != 0
        && information.dli_fname != nullptr && information.dli_fname[0] == '/') {
        outPath = FromSystemText(information.dli_fname);
        return;
    }
    GetApplicationPath(outPath);
}

// The executable's folder stands for the main bundle, which is no package.
void PMacFileSystemImp::GetResourcesFolder(GPathName& outPath)
{
    outPath = FromSystemText(JoinText(ParentText(ExecutableText()), "Resources"));
}

void PMacFileSystemImp::GetCurrentFolder(GPathName& outPath)
{
    std::vector<char> buffer(4096);
    // getcwd fails with ERANGE while the buffer is too small; the buffer doubles (4096, 8192, ...)
    // until the path fits, and any other error is thrown.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            ThrowSystemError(errno);
        buffer.resize(buffer.size() * 2);
    }
    outPath = FromSystemText(buffer.data());
}

void PMacFileSystemImp::GetTempFolder(GPathName& outPath)
{
    outPath = FromSystemText(TemporaryText());
}

void PMacFileSystemImp::GetDebugFolder(GPathName& outPath)
{
    GPathName temporary;
    GetTempFolder(temporary);
    // When the temporary path names a file rather than a folder, the debug folder goes beside it
    // in its parent.
    if (IsFile(temporary))
        outPath = GPathName(temporary.GetParent(), GPathName("VelmoraDebug"));
    else
        outPath = GPathName(temporary, GPathName("VelmoraDebug"));
}

void PMacFileSystemImp::CocoaGetSpecialFolder(int32 inDomain, int32 inKind, GPathName& outPath, bool inCreate)
{
    // The domain is checked before the kind, so a bad domain is reported even when the kind is bad
    // too.
    if (inDomain != kUserDomain && inDomain != kLocalDomain)
        throw GCustomException(GErrorID::kInvalidSearchDomain);
    std::string text;
    switch (inKind) {
    // Kinds 1, 6 and 7 give the same path in both domains and are never created.
    case 1:
        text = HomeText();
        break;
    case 6:
        text = "/usr";
        break;
    case 7:
        text = TemporaryText();
        break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
        text = inDomain == kUserDomain ? UserFolderText(inKind) : LocalFolderText(inKind);
        // Only user-domain folders are created; machine-wide ones are returned whether they exist
        // or not.
        if (inCreate && inDomain == kUserDomain)
            CreateFoldersOf(text);
        break;
    default:
        throw GCustomException(GErrorID::kInvalidFolderKind);
    }
    outPath = FromSystemText(text);
}

void PMacFileSystemImp::GetSpecialFolderPath(int32 inDomain, int32 inKind, GPathName& outPath)
{
    CocoaGetSpecialFolder(inDomain, inKind, outPath, true);
}

// Each wrapper below passes inCreate as true, so a user-domain folder it names exists once it
// returns.
void PMacFileSystemImp::GetUserHomeFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(1, 1, outPath, true);
}
void PMacFileSystemImp::GetUserDocumentsFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(1, 2, outPath, true);
}
void PMacFileSystemImp::GetApplicationsFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(2, 3, outPath, true);
}
void PMacFileSystemImp::GetLocalPreferencesFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(2, 4, outPath, true);
}
void PMacFileSystemImp::GetUserPreferencesFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(1, 4, outPath, true);
}
void PMacFileSystemImp::GetUserApplicationSupportFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(1, 5, outPath, true);
}
void PMacFileSystemImp::GetLocalApplicationSupportFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(2, 5, outPath, true);
}
void PMacFileSystemImp::GetSystemFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(2, 6, outPath, true);
}
void PMacFileSystemImp::GetSystemFolderAlt(GPathName& outPath)
{
    CocoaGetSpecialFolder(2, 6, outPath, true);
}
void PMacFileSystemImp::GetLocalTemporaryFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(2, 7, outPath, true);
}
void PMacFileSystemImp::GetUserDesktopFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(1, 8, outPath, true);
}
void PMacFileSystemImp::GetUserTrashFolder(GPathName& outPath)
{
    CocoaGetSpecialFolder(1, 9, outPath, true);
}

void PMacFileSystemImp::SetOptionFlag(bool inFlag)
{
    sOptionFlag = inFlag;
}
