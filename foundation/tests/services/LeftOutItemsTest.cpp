#include "foundation/tests/services/FileSystemTestSupport.h"

#include "foundation/core/PMacFileLeftBehind.h"
#include "testing/ChildProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using filesystemtest::Exists;
using filesystemtest::FileSystemTest;
using filesystemtest::FullMessage;
using filesystemtest::IsLink;
using filesystemtest::MakeFolder;
using filesystemtest::MakeLink;
using filesystemtest::MakeSocketFile;
using filesystemtest::Names;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::ReadFile;
using filesystemtest::Sorted;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// An item a copy must never read, made as "tree/odd" in the work folder.
struct NeverRead {
    const char* name;
    std::function<void(const std::string& inWork)> make;
    bool link;  // a move takes it along as a link, which it never reads
};

const NeverRead kNeverRead[] = {
    {"Pipe", [](const std::string& inWork) { ASSERT_EQ(::mkfifo((inWork + "/tree/odd").c_str(), 0600), 0); },
     false},
    {"Socket", [](const std::string& inWork) { MakeSocketFile(inWork + "/tree/odd"); }, false},
    {"LinkToADevice", [](const std::string& inWork) { MakeLink("/dev/zero", inWork + "/tree/odd"); }, true},
    {"LinkToAPipe",
     [](const std::string& inWork) {
         ASSERT_EQ(::mkfifo((inWork + "/pipe").c_str(), 0600), 0);
         MakeLink(inWork + "/pipe", inWork + "/tree/odd");
     },
     true},
};

std::string LeftOutCaseName(const ::testing::TestParamInfo<NeverRead>& inInfo)
{
    return inInfo.param.name;
}

void PrintTo(const NeverRead& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// Runs the copy in a child, which a copy that reads such an item would hold for ever: it gets a few
// seconds. Answers the child's exit code (0 done, with what the copy answered in outReport; 1 failed,
// with the message; -1 it hung and was ended).
int RunBounded(const std::function<std::string()>& inCopy, std::string& outReport)
{
    travok::testing::ChildProcess child([&](travok::testing::ChildProcess::Side& ioChild) {
        ::alarm(10);
        try {
            ioChild.Report(inCopy());
        } catch (const GException& failure) {
            ioChild.Report(FullMessage(failure));
            return 1;
        }
        return 0;
    });
    const int code = child.Wait();
    outReport = child.Report();
    return code;
}

class LeftOutItemsTest : public FileSystemTest, public ::testing::WithParamInterface<NeverRead> {
protected:
    // tree: a.txt and the item "odd"
    void SetUp() override
    {
        FileSystemTest::SetUp();
        MakeFolder(Item("tree"));
        WriteFile(Item("tree/a.txt"), "a");
        GetParam().make(mFolder.Path());
    }
};

// A copy that nobody listens to for what it leaves out fails at such an item, naming it, at once.
TEST_P(LeftOutItemsTest, FailACopyNobodyListensTo)
{
    MakeFolder(Item("out"));
    std::string report;
    EXPECT_EQ(RunBounded(
                  [&] {
                      GFileSystem::CopyFolderContents(ItemPath("tree"), ItemPath("out"), true);
                      return std::string();
                  },
                  report),
              1)
        << report;
    EXPECT_NE(report.find(Item("tree/odd")), std::string::npos) << report;
}

// With a listener the copy leaves the item out and tells it; a move between file systems leaves it
// (and the folder holding it) at the source, or takes a link to it along as the link it is.
TEST_P(LeftOutItemsTest, AreLeftOutAndToldWhereSomeoneListens)
{
    OtherDeviceFolder other(mFolder.Path());
    if (!other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    std::string report;
    EXPECT_EQ(RunBounded(
                  [&] {
                      PMacFileLeftBehind listener;
                      GPathName copy;
                      GFileSystem::CopyFolder(ItemPath("tree"), SystemPath(other.Get()), copy, false);
                      GFileSystem::MoveFolder(ItemPath("tree"), SystemPath(other.Get() + "/moved"), copy,
                                              false);
                      std::string lines;
                      for (const std::string& line : listener.GetLines())
                          lines += line + "\n";
                      return lines;
                  },
                  report),
              0)
        << report;
    const std::string notCopied = "Not copied: " + Item("tree/odd") + " is a";
    EXPECT_EQ(report.find(notCopied), 0u) << report;
    EXPECT_EQ(report.find(notCopied, 1) != std::string::npos, !GetParam().link) << report;
    EXPECT_EQ(Names(other.Get() + "/tree"), Sorted({"a.txt"}));
    EXPECT_EQ(ReadFile(other.Get() + "/moved/tree/a.txt"), "a");
    if (GetParam().link) {
        EXPECT_EQ(Names(other.Get() + "/moved/tree"), Sorted({"a.txt", "odd"}));
        EXPECT_TRUE(IsLink(other.Get() + "/moved/tree/odd"));
        EXPECT_FALSE(Exists(Item("tree")));
    } else {
        EXPECT_EQ(Names(other.Get() + "/moved/tree"), Sorted({"a.txt"}));
        EXPECT_EQ(Names(Item("tree")), Sorted({"odd"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LeftOutItemsTest, ::testing::ValuesIn(kNeverRead), LeftOutCaseName);

}  // namespace
