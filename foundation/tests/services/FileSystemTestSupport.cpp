/*
 * Implements the helpers shared by the file system tests. Paths are converted between GPathName
 * and system text through PMacFileSystemImp, and items are checked and created with POSIX calls
 * and Boost.Filesystem. The fixture sets up the library's string tables and file kinds around each
 * test and releases them afterwards. OtherDeviceFolder provides a scratch folder on another
 * device, or none when one cannot be made.
 */
#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/GUTF8Encoding.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdlib>

namespace filesystemtest {

std::string FullMessage(const GException& inFailure)
{
    GBuffer text = inFailure.GetFullMessageString().ToBuffer(GUTF8Encoding::GetDefault());
    // The string is built from the buffer's data and length, so it holds exactly the encoded
    // bytes.
    return std::string(reinterpret_cast<const char*>(text.GetData()), size_t(text.GetLength()));
}

GPathName SystemPath(const std::string& inText)
{
    return PMacFileSystemImp::FromSystemText(inText);
}

std::string SystemText(const GPathName& inPath)
{
    return PMacFileSystemImp::ToSystemText(inPath);
}

bool Exists(const std::string& inPath)
{
    struct stat status;
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(inPath.c_str(), &status) == 0;
}

bool IsLink(const std::string& inPath)
{
    struct stat status;
    return ::lstat(inPath.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void MakeFolder(const std::string& inPath)
{
    boost::filesystem::create_directories(inPath);
}

void MakeLink(const std::string& inTarget, const std::string& inLink)
{
    // On failure, ASSERT records a fatal failure and returns from this helper only, not from the
    // calling test.
    ASSERT_EQ(::symlink(inTarget.c_str(), inLink.c_str()), 0);
}

void MakeSocketFile(const std::string& inPath)
{
    int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus a terminating NUL, which the zero-initialized address
    // supplies.
    ASSERT_LT(inPath.size(), sizeof(address.sun_path));
    inPath.copy(address.sun_path, inPath.size());
    // Binding creates the socket file, and closing the socket leaves that file in place.
    ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(socket);
}

mode_t ModeOf(const std::string& inPath)
{
    struct stat status;
    EXPECT_EQ(::stat(inPath.c_str(), &status), 0);
    // stat follows links. The 07777 mask keeps the permission, setuid, setgid and sticky bits and
    // drops the file type.
    return status.st_mode & 07777;
}

std::vector<std::string> Sorted(std::vector<std::string> inNames)
{
    std::sort(inNames.begin(), inNames.end());
    return inNames;
}

std::vector<std::string> Names(const std::string& inFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : boost::filesystem::directory_iterator(inFolder))
        names.push_back(entry.path().filename().string());
    return Sorted(names);
}

void FileSystemTest::SetUp()
{
    // TearDown releases these in reverse order.
    InitStringTables();
    GException::RegisterStrings();
    GFileKind::InitTable();
}

void FileSystemTest::TearDown()
{
    GFileKind::ReleaseTable();
    GFileSystem::ReleaseSpecialFolders();
    FreeStringTables();
}

bool FileSystemTest::HasUserAttributes() const
{
    return PMacFileSystemImp::HasUserAttributes(SystemPath(mFolder.Path()));
}

OtherDeviceFolder::OtherDeviceFolder(const std::string& inSameDeviceAs)
{
    struct stat shm;
    struct stat work;
    // No folder is made when either path cannot be read or both lie on the same device;
    // IsAvailable then returns false.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(inSameDeviceAs.c_str(), &work) != 0
        || shm.st_dev == work.st_dev)
        return;
    char pattern[] = "/dev/shm/travok-fs-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
    if (::mkdtemp(pattern) != nullptr)
        mPath = pattern;
}

OtherDeviceFolder::~OtherDeviceFolder()
{
    if (!mPath.empty()) {
        boost::system::error_code ignored;
        // The error_code overload keeps a removal failure from throwing out of a destructor.
        boost::filesystem::remove_all(mPath, ignored);
    }
}

}  // namespace filesystemtest
