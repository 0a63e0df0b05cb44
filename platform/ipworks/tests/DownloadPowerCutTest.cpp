// A download to a file answers that it is done only once the file is on the disk under its name: a power cut
// at once after the answer leaves the whole file there, never only its hidden ".<name>.downloading-..." part.

#include "platform/ipworks/ftp/FtpLocalFiles.h"
#include "platform/ipworks/http/KitResponseFile.h"
#include "testing/FuseFileSystems.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

using travok::testing::DiskFileSystem;

const std::string kDownload = "the whole download";

std::string ReadText(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Placement {
    const char* name;
    std::function<void(const std::string& inTarget)> download;
};

const Placement kPlacements[] = {
    {"HTTP",
     [](const std::string& inTarget) {
         IPWorksKit::ResponseFile file(inTarget, 0);
         ASSERT_FALSE(file.Write(kDownload.data(), kDownload.size()).Failed());
         const IPWorksKit::Outcome committed = file.Commit();
         ASSERT_FALSE(committed.Failed()) << committed.text;
     }},
    {"FTP",
     [](const std::string& inTarget) {
         IPWorksKit::FtpDownloadTarget file(inTarget, true, 0);
         file.Write(kDownload.data(), kDownload.size());
         file.Commit();
     }},
};

class DownloadPlacement : public ::testing::TestWithParam<DiskFileSystem> {};

TEST_P(DownloadPlacement, IsOnTheDiskUnderItsNameOnceDone)
{
    for (const Placement& placement : kPlacements) {
        SCOPED_TRACE(placement.name);
        travok::testing::CutPowerRightAfter(
            GetParam(), [](const std::string&) {},
            [&](const std::string& inDisk) { placement.download(inDisk + "/report.pdf"); },
            [](const std::string& inDisk) { EXPECT_EQ(ReadText(inDisk + "/report.pdf"), kDownload); });
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, DownloadPlacement, ::testing::ValuesIn(travok::testing::kDiskFileSystems),
                         travok::testing::DiskFileSystemCaseName);

}  // namespace
