#include "foundation/core/platform/PUNIXFilePaths.h"

#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/core/platform/PUNIXSystemException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void CreateFolderAndParents(const std::string& inFolder)
{
    struct stat status {};
    if (inFolder.empty() || stat(inFolder.c_str(), &status) == 0)
        return;
    const size_t slash = inFolder.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        CreateFolderAndParents(inFolder.substr(0, slash));
    // 0777 under the umask, as the shell would create it.
    if (mkdir(inFolder.c_str(), 0777) != 0 && errno != EEXIST)
        throw PUNIXSystemException(errno);
}

}  // namespace

namespace PUNIXFilePaths {

std::string SystemPath(const GPathName& inPath)
{
    if (inPath.IsEmpty() || !inPath.IsAbsolute())
        throw GSimpleException(kInvalidPathID);
    const GBuffer bytes = inPath.GetSystemPath().ToBuffer(GUTF8Encoding::GetDefault());
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetLength()));
}

void CreateParentFolders(const GPathName& inPath)
{
    SystemPath(inPath);
    CreateFolderAndParents(SystemPath(inPath.GetParent()));
}

void CreateFileIfMissing(const GPathName& inPath)
{
    const std::string path = SystemPath(inPath);
    struct stat status {};
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            throw PUNIXSystemException(EISDIR);
        return;
    }
    CreateParentFolders(inPath);
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throw PUNIXSystemException(errno);
    close(descriptor);
}

}  // namespace PUNIXFilePaths
