#pragma once

#include "foundation/core/GException.h"
#include "foundation/core/GFileKind.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/PMacFileSystemImp.h"
#include "foundation/services/GFileSystem.h"
#include "testing/TemporaryFolder.h"

#include "foundation/tests/TestExceptions.h"
#include "foundation/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <string>
#include <vector>

namespace filesystemtest {

using foundationtest::ReadFile;
using foundationtest::ThrownID;
using foundationtest::WriteFile;

// The exception's message with its context, as UTF-8.
std::string FullMessage(const GException& inFailure);
// A path from its system text (UTF-8 bytes) and back.
GPathName SystemPath(const std::string& inText);
std::string SystemText(const GPathName& inPath);
bool Exists(const std::string& inPath);
bool IsLink(const std::string& inPath);
void MakeFolder(const std::string& inPath);
void MakeLink(const std::string& inTarget, const std::string& inLink);
// A UNIX socket file: it exists but cannot be opened, so copying it fails.
void MakeSocketFile(const std::string& inPath);
// The permission bits of the item.
mode_t ModeOf(const std::string& inPath);
std::vector<std::string> Sorted(std::vector<std::string> inNames);
// The sorted names inside a folder.
std::vector<std::string> Names(const std::string& inFolder);

// A temporary work folder, the string tables and the file kinds as library start leaves them.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Item(const std::string& inName) const { return mFolder.File(inName); }
    GPathName ItemPath(const std::string& inName) const { return SystemPath(Item(inName)); }
    bool HasUserAttributes() const;

    travok::testing::TemporaryFolder mFolder{"travok-fs"};
};

// A folder on a different file system (/dev/shm) for moves across devices, removed afterwards.
class OtherDeviceFolder {
public:
    explicit OtherDeviceFolder(const std::string& inSameDeviceAs);
    ~OtherDeviceFolder();
    OtherDeviceFolder(const OtherDeviceFolder&) = delete;
    OtherDeviceFolder& operator=(const OtherDeviceFolder&) = delete;

    bool IsAvailable() const { return !mPath.empty(); }
    const std::string& Get() const { return mPath; }

private:
    std::string mPath;
};

}  // namespace filesystemtest
