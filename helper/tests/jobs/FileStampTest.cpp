// Telling one save of a file from the next, as uploads do while they send it.
#include "helper/jobs/FileStamp.h"
#include "helper/jobs/SentFiles.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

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
        SentFiles sent;
        ASSERT_TRUE(sent.Add(QString::fromStdString(file)));
        EXPECT_EQ(sent.FirstChanged(), "");
        WriteStamped(file, "later");
        EXPECT_EQ(sent.FirstChanged(), QString::fromStdString(file)) << "save " << save;
    }
}

TEST(FileStamps, ARenameOverTheFileOrItsRemovalShows)
{
    travok::testing::TemporaryFolder folder("file-stamps");
    const QString file = QString::fromStdString(folder.File("r.pdf"));
    WriteStamped(folder.File("r.pdf"), "first");
    SentFiles sent;
    ASSERT_TRUE(sent.Add(file));

    WriteStamped(folder.File("new"), "first");
    std::filesystem::rename(folder.File("new"), folder.File("r.pdf"));
    EXPECT_EQ(sent.FirstChanged(), file);
    std::filesystem::remove(folder.File("r.pdf"));
    EXPECT_EQ(sent.FirstChanged(), file);
    EXPECT_FALSE(FileStamp::Of(file));
    EXPECT_FALSE(sent.Add(file)) << "a missing file was noted";

    // Moved elsewhere, the file is still the one that was stamped.
    WriteStamped(folder.File("r.pdf"), "first");
    const FileStamp settled = *FileStamp::Settled(file);
    std::filesystem::rename(folder.File("r.pdf"), folder.File("moved.pdf"));
    const FileStamp moved = *FileStamp::Of(QString::fromStdString(folder.File("moved.pdf")));
    EXPECT_TRUE(moved.SameContent(settled));
    EXPECT_FALSE(moved == settled) << "a rename changes the change time";
}

}  // namespace
