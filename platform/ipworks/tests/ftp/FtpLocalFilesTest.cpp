// The local files of FTP downloads: what a killed download leaves goes with the next one to its name.
#include "platform/ipworks/ftp/FtpLocalFiles.h"

#include "base/HiddenSiblings.h"

#include "testing/ChildProcess.h"
#include "testing/TemporaryFolder.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> NamesIn(const std::string& inFolder)
{
    std::vector<std::string> names;
    DIR* folder = opendir(inFolder.c_str());
    while (const dirent* entry = folder ? readdir(folder) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (folder)
        closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const std::string& inPath, const std::string& inText)
{
    std::ofstream(inPath, std::ios::binary) << inText;
}

std::string ReadText(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A download to the path in a process that is killed while it writes: its part stays beside the path.
void DownloadAndBeKilled(const std::string& inPath)
{
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side&) {
        IPWorksKit::FtpDownloadTarget target(inPath, true, 0);
        target.Write("partial", 7);
        raise(SIGKILL);
        return 0;
    });
    child.Wait();
}

// The part of a killed download goes when the next download to its name begins; a running process's
// part and the parts of other names stay.
TEST(FtpDownloadTarget, TheNextDownloadToANameRemovesWhatAKilledOneLeft)
{
    const travok::testing::TemporaryFolder folder("ftp-local");
    const std::string path = folder.File("report.dmp");
    DownloadAndBeKilled(path);
    DownloadAndBeKilled(folder.File("other.dmp"));
    const std::vector<std::string> left = NamesIn(folder.Path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[1].rfind(".report.dmp.downloading-", 0), 0u) << left[1];
    const std::string runningName = travok::hidden::PartName("report.dmp", "downloading", 999);
    WriteText(folder.File(runningName), "running");

    IPWorksKit::FtpDownloadTarget target(path, true, 0);
    target.Write("whole", 5);
    target.Commit();
    EXPECT_EQ(ReadText(path), "whole");
    EXPECT_EQ(NamesIn(folder.Path()), (std::vector<std::string>{left[0], runningName, "report.dmp"}));
}

}  // namespace
