/*
 * Checks that copies, moves and replacements of a file or folder carry items with 255-byte names
 * over an old item of the same name, both on one file system and onto a second one. Each entry in
 * the table of transfer cases supplies a lambda that performs one operation. A single
 * parameterised test builds a source and an old target for each long name, runs the lambda, and
 * expects the target to hold the new data and nothing else. Cases that need a second file system
 * are skipped when none is available.
 */
#include "foundation/tests/services/FileSystemTestSupport.h"

#include <filesystem>
#include <functional>

using filesystemtest::FileSystemTest;
using filesystemtest::MakeFolder;
using filesystemtest::Names;
using filesystemtest::OtherDeviceFolder;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;

namespace {

// Names of the longest length a name may have (255 bytes): the hidden names that copies grow under
// and that replaced items wait under must fit beside them all the same.
const std::string kLongNames[] = {std::string(251, 'n') + ".txt", [] {
                                      std::string name;
                                      // 125 two-byte characters make 250 bytes, and "x.txt" adds
                                      // 5, for 255 in all. That matches 251 + ".txt" in the first
                                      // name.
                                      for (int i = 0; i < 125; ++i)
                                          name += "\xC3\xBC";  // u with diaeresis
                                      return name + "x.txt";
                                  }()};

// Puts "<source>/<name>" (a file holding "new", or a folder holding it as "inner") in place of the
// same in "<target>", where an old one stands.
struct LongNameTransfer {
    // Used as the test's suffix and in failure output, through LongNameCaseName and PrintTo.
    const char* name;
    // When true, both items are folders and the data lives in their file "inner"; otherwise the
    // item itself is the file.
    bool folder;
    // When true, the target folder lies on a second file system, and the case is skipped if there
    // is none.
    bool acrossFileSystems;
    std::function<void(const std::string& inSource, const std::string& inTarget, const std::string& inName)>
        run;
};

std::string LongNameCaseName(const ::testing::TestParamInfo<LongNameTransfer>& inInfo)
{
    return inInfo.param.name;
}

// Lets googletest print a case by its name instead of dumping the bytes of a struct that holds a
// std::function.
void PrintTo(const LongNameTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class LongNamesTest : public FileSystemTest, public ::testing::WithParamInterface<LongNameTransfer> {};

TEST_P(LongNamesTest, AreCopiedAndMovedOverAnOldItem)
{
    const LongNameTransfer& c = GetParam();
    OtherDeviceFolder other(mFolder.Path());
    if (c.acrossFileSystems && !other.IsAvailable())
        GTEST_SKIP() << "no second file system";
    // On one file system the target is a sibling folder "target". Across file systems it is the
    // folder OtherDeviceFolder gives, and both names reuse it.
    const std::string target = c.acrossFileSystems ? other.Get() : Item("target");
    MakeFolder(Item("source"));
    MakeFolder(target);
    // Both names run in turn against the same target folder, so each pass removes what it made
    // before the next one starts.
    for (const std::string& name : kLongNames) {
        SCOPED_TRACE(name);
        const std::string inner = c.folder ? "/inner" : "";
        // For folders, the old item is a non-empty folder, so the transfer has to replace a whole
        // folder.
        if (c.folder) {
            MakeFolder(Item("source/" + name));
            MakeFolder(target + "/" + name);
        }
        WriteFile(Item("source/" + name) + inner, "new");
        WriteFile(target + "/" + name + inner, "old");
        c.run(Item("source"), target, name);
        EXPECT_EQ(ReadFile(target + "/" + name + inner), "new");
        // A listing of exactly the one name shows that no hidden copy or set-aside item was left
        // beside it.
        EXPECT_EQ(Names(target), std::vector<std::string>{name});
        std::filesystem::remove_all(target + "/" + name);
        std::filesystem::remove_all(Item("source/" + name));
    }
}

const LongNameTransfer kLongNameTransfers[] = {
    {"CopyFileToPath", false, true,
     [](const std::string& inSource, const std::string& inTarget, const std::string& inName) {
         // CopyFileToPath takes the full destination path. MoveFile and MoveFolder below take the
         // destination folder and keep the source's name.
         GFileSystem::CopyFileToPath(SystemPath(inSource + "/" + inName), SystemPath(inTarget + "/" + inName),
                                     true, false);
     }},
    {"MoveFileOnOneFileSystem", false, false,
     [](const std::string& inSource, const std::string& inTarget, const std::string& inName) {
         GFileSystem::MoveFile(SystemPath(inSource + "/" + inName), SystemPath(inTarget), true);
     }},
    {"MoveFileAcrossFileSystems", false, true,
     [](const std::string& inSource, const std::string& inTarget, const std::string& inName) {
         GFileSystem::MoveFile(SystemPath(inSource + "/" + inName), SystemPath(inTarget), true);
     }},
    {"MoveFolderOnOneFileSystem", true, false,
     [](const std::string& inSource, const std::string& inTarget, const std::string& inName) {
         GPathName moved;
         // The new path returned in moved is not checked here; only the outcome on disk is.
         GFileSystem::MoveFolder(SystemPath(inSource + "/" + inName), SystemPath(inTarget), moved, true);
     }},
    {"MoveFolderAcrossFileSystems", true, true,
     [](const std::string& inSource, const std::string& inTarget, const std::string& inName) {
         GPathName moved;
         GFileSystem::MoveFolder(SystemPath(inSource + "/" + inName), SystemPath(inTarget), moved, true);
     }},
    {"ReplaceFileAcrossFileSystems", false, true,
     [](const std::string& inSource, const std::string& inTarget, const std::string& inName) {
         // ReplaceFile takes the item being replaced first and the replacement second, the reverse
         // of the order the other cases use.
         GFileSystem::ReplaceFile(SystemPath(inTarget + "/" + inName), SystemPath(inSource + "/" + inName));
     }},
};

// LongNameCaseName makes each case's name the test suffix, e.g.
// Transfers/LongNamesTest.AreCopiedAndMovedOverAnOldItem/CopyFileToPath.
INSTANTIATE_TEST_SUITE_P(Transfers, LongNamesTest, ::testing::ValuesIn(kLongNameTransfers), LongNameCaseName);

}  // namespace
