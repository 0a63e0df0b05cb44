// Telling one save of a file from the next (base/FileStamp.h), as request bodies and replaceJob do
// while they send it.
#include "base/FileStamp.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using travok::FileStamp;

void WriteStamped(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A save in place of the same size right after the stamp was taken shows, however soon it comes:
// the settled stamp is taken once the clock has moved past the file's last change.
TEST(FileStamps, ASaveInPlaceRightAfterTheStampShows)
{
    travok::testing::TemporaryFolder folder("file-stamps");
    const std::string file = folder.File("r.pdf");
    for (int save = 0; save < 20; ++save) {
        WriteStamped(file, "first");
        const std::optional<FileStamp> sent = FileStamp::Settled(file.c_str());
        ASSERT_TRUE(sent);
        EXPECT_EQ(FileStamp::Of(file.c_str()), sent);
        WriteStamped(file, "later");
        EXPECT_NE(FileStamp::Of(file.c_str()), sent) << "save " << save;
    }
}

// The same for the status of an open file, as a request body takes it.
TEST(FileStamps, ASaveInPlaceRightAfterTheStatusOfTheOpenFileShows)
{
    travok::testing::TemporaryFolder folder("file-stamps");
    const std::string file = folder.File("r.pdf");
    for (int save = 0; save < 20; ++save) {
        WriteStamped(file, "first");
        const int opened = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(opened, 0);
        struct stat status {};
        const bool taken = FileStamp::SettledStatus(opened, status);
        ::close(opened);
        ASSERT_TRUE(taken);
        WriteStamped(file, "later");
        EXPECT_NE(FileStamp::Of(file.c_str()), FileStamp(status)) << "save " << save;
    }
}

TEST(FileStamps, ARenameOverTheFileOrItsRemovalShows)
{
    travok::testing::TemporaryFolder folder("file-stamps");
    const std::string file = folder.File("r.pdf");
    WriteStamped(file, "first");
    const std::optional<FileStamp> sent = FileStamp::Settled(file.c_str());
    ASSERT_TRUE(sent);

    WriteStamped(folder.File("new"), "first");
    std::filesystem::rename(folder.File("new"), file);
    EXPECT_NE(FileStamp::Of(file.c_str()), sent);
    std::filesystem::remove(file);
    EXPECT_NE(FileStamp::Of(file.c_str()), sent);
    EXPECT_FALSE(FileStamp::Of(file.c_str()));
    EXPECT_FALSE(FileStamp::Settled(file.c_str())) << "a missing file was stamped";

    // Moved elsewhere, the file is still the one that was stamped.
    WriteStamped(file, "first");
    const FileStamp settled = *FileStamp::Settled(file.c_str());
    std::filesystem::rename(file, folder.File("moved.pdf"));
    const FileStamp moved = *FileStamp::Of(folder.File("moved.pdf").c_str());
    EXPECT_TRUE(moved.SameContent(settled));
    EXPECT_FALSE(moved == settled) << "a rename changes the change time";
}

}  // namespace
