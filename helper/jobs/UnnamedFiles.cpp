#include "helper/jobs/UnnamedFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace UnnamedFiles {

namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

bool IsNumber(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char theCharacter : text) {
        if (!std::isdigit(static_cast<unsigned char>(theCharacter)))
            return false;
    }
    return true;
}

// The kernel names an unnamed file "<its folder>/#<inode> (deleted)".
bool NamesUnnamedFileIn(const std::string& link, const std::string& folderPrefix)
{
    static const std::string kDeleted = " (deleted)";
    if (link.size() <= folderPrefix.size() + kDeleted.size()
        || link.compare(0, folderPrefix.size(), folderPrefix) != 0
        || link.compare(link.size() - kDeleted.size(), kDeleted.size(), kDeleted) != 0)
        return false;
    return IsNumber(link.substr(folderPrefix.size(), link.size() - folderPrefix.size() - kDeleted.size()));
}

// Whether the process's descriptor was opened for writing, as its fdinfo says.
bool IsOpenForWriting(const std::string& process, const std::string& descriptor)
{
    std::ifstream theInfo("/proc/" + process + "/fdinfo/" + descriptor);
    std::string theKey;
    while (theInfo >> theKey) {
        if (theKey == "flags:") {
            unsigned long theFlags = 0;
            theInfo >> std::oct >> theFlags;
            return theInfo && (theFlags & O_ACCMODE) != O_RDONLY;
        }
    }
    return false;
}

void CollectFromProcess(const std::string& process, const std::string& folderPrefix, dev_t device,
                        std::vector<timespec>& found)
{
    const Folder theDescriptors(::opendir(("/proc/" + process + "/fd").c_str()), &::closedir);
    // A process that ended meanwhile, or one whose descriptors this user may not see.
    if (!theDescriptors)
        return;
    while (const dirent* theItem = ::readdir(theDescriptors.get())) {
        const std::string theDescriptor = theItem->d_name;
        if (!IsNumber(theDescriptor))
            continue;
        char theLink[PATH_MAX];
        const ssize_t theLength =
            ::readlinkat(::dirfd(theDescriptors.get()), theDescriptor.c_str(), theLink, sizeof theLink);
        if (theLength <= 0 || !NamesUnnamedFileIn(std::string(theLink, std::size_t(theLength)), folderPrefix))
            continue;
        struct stat theFile {};
        if (::fstatat(::dirfd(theDescriptors.get()), theDescriptor.c_str(), &theFile, 0) != 0
            || !S_ISREG(theFile.st_mode) || theFile.st_nlink != 0 || theFile.st_dev != device)
            continue;
        if (IsOpenForWriting(process, theDescriptor))
            found.push_back(theFile.st_mtim);
    }
}

}  // namespace

std::vector<timespec> HeldForWriting(const QByteArray& folder)
{
    std::vector<timespec> theFound;
    // The kernel names the folder by its real path.
    char theReal[PATH_MAX];
    struct stat theFolder {};
    if (!::realpath(folder.constData(), theReal) || ::stat(theReal, &theFolder) != 0)
        return theFound;
    const std::string thePrefix = std::string(theReal) == "/" ? "/#" : std::string(theReal) + "/#";
    const Folder theProcesses(::opendir("/proc"), &::closedir);
    const std::string theSelf = std::to_string(::getpid());
    if (!theProcesses)
        return theFound;
    while (const dirent* theItem = ::readdir(theProcesses.get())) {
        const std::string theProcess = theItem->d_name;
        struct stat theOwner {};
        if (!IsNumber(theProcess) || theProcess == theSelf
            || ::fstatat(::dirfd(theProcesses.get()), theProcess.c_str(), &theOwner, 0) != 0
            || theOwner.st_uid != ::geteuid())
            continue;
        CollectFromProcess(theProcess, thePrefix, theFolder.st_dev, theFound);
    }
    return theFound;
}

}  // namespace UnnamedFiles
