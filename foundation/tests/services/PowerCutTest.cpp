// What success promises after a power loss: a copy or move that answered stands whole at its final name on
// the disk (each file's data, every folder of its tree), and a move's source went only once it did. Each
// operation runs onto a disk whose volatile cache a power cut empties at once after the answer.

#include "foundation/tests/services/FileSystemTestSupport.h"
#include "testing/FuseFileSystems.h"
#include "testing/SmallFileTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using filesystemtest::Exists;
using filesystemtest::ReadFile;
using filesystemtest::SystemPath;
using filesystemtest::WriteFile;
using travok::testing::DiskFileSystem;

void ExpectWholeTree(const std::string& inTree)
{
    EXPECT_EQ(travok::testing::WhatTheSmallFileTreeLacks(inTree), "")
        << "right after success, then the power went";
}

struct Operation {
    const char* name;
    // Runs it from the folder inHere (the tests' own file system) to the folder inDisk.
    std::function<void(const std::string& inHere, const std::string& inDisk)> run;
    // Says what is not as success promised after the cut.
    std::function<void(const std::string& inHere, const std::string& inDisk)> check;
};

const Operation kOperations[] = {
    {"GFileSystem::CopyFolder",
     [](const std::string& inHere, const std::string& inDisk) {
         GPathName copy;
         GFileSystem::CopyFolder(SystemPath(inHere + "/tree"), SystemPath(inDisk), copy, false);
     },
     [](const std::string&, const std::string& inDisk) { ExpectWholeTree(inDisk + "/tree"); }},
    {"GFileSystem::MoveFolder",
     [](const std::string& inHere, const std::string& inDisk) {
         GPathName moved;
         GFileSystem::MoveFolder(SystemPath(inHere + "/tree"), SystemPath(inDisk), moved, false);
     },
     [](const std::string& inHere, const std::string& inDisk) {
         EXPECT_FALSE(Exists(inHere + "/tree"));
         ExpectWholeTree(inDisk + "/tree");
     }},
    {"GFileSystem::MoveFile over an earlier version",
     [](const std::string& inHere, const std::string& inDisk) {
         GPathName moved;
         GFileSystem::MoveFile(SystemPath(inHere + "/doc.txt"), SystemPath(inDisk), moved, true);
     },
     [](const std::string& inHere, const std::string& inDisk) {
         EXPECT_FALSE(Exists(inHere + "/doc.txt"));
         EXPECT_EQ(ReadFile(inDisk + "/doc.txt"), "the new version");
     }},
    {"GFileSystem::CopyFileToPath",
     [](const std::string& inHere, const std::string& inDisk) {
         GFileSystem::CopyFileToPath(SystemPath(inHere + "/doc.txt"), SystemPath(inDisk + "/copy.txt"), false,
                                     false);
     },
     [](const std::string&, const std::string& inDisk) {
         EXPECT_EQ(ReadFile(inDisk + "/copy.txt"), "the new version");
     }},
};

class PowerCutRightAfterSuccess : public filesystemtest::FileSystemTest,
                                  public ::testing::WithParamInterface<DiskFileSystem> {};

TEST_P(PowerCutRightAfterSuccess, LeavesTheItemWholeAtItsName)
{
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const travok::testing::TemporaryFolder here("power-cut-source");
        travok::testing::MakeSmallFileTree(here.File("tree"));
        WriteFile(here.File("doc.txt"), "the new version");
        travok::testing::CutPowerRightAfter(
            GetParam(),
            [](const std::string& inDisk) { WriteFile(inDisk + "/doc.txt", "the earlier version"); },
            [&](const std::string& inDisk) { EXPECT_NO_THROW(operation.run(here.Path(), inDisk)); },
            [&](const std::string& inDisk) { operation.check(here.Path(), inDisk); });
    }
}

// Without a journal nothing orders the two folders' changes: a move within the disk syncs both, or a cut may
// keep both names of the one file, which the file system then counts once.
using PowerCutOnADiskWithoutAJournal = filesystemtest::FileSystemTest;

TEST_F(PowerCutOnADiskWithoutAJournal, AMoveWithinItLeavesOneName)
{
    travok::testing::CutPowerRightAfter(
        DiskFileSystem::kExt2,
        [](const std::string& inDisk) {
            filesystemtest::MakeFolder(inDisk + "/a");
            filesystemtest::MakeFolder(inDisk + "/b");
            WriteFile(inDisk + "/a/doc.txt", std::string(50000, 'n'));
            WriteFile(inDisk + "/b/doc.txt", "the earlier version");
        },
        [](const std::string& inDisk) {
            GPathName moved;
            EXPECT_NO_THROW(GFileSystem::MoveFile(SystemPath(inDisk + "/a/doc.txt"),
                                                  SystemPath(inDisk + "/b"), moved, true));
        },
        [](const std::string& inDisk) {
            EXPECT_FALSE(Exists(inDisk + "/a/doc.txt"));
            EXPECT_EQ(ReadFile(inDisk + "/b/doc.txt"), std::string(50000, 'n'));
        });
}

INSTANTIATE_TEST_SUITE_P(Disks, PowerCutRightAfterSuccess,
                         ::testing::ValuesIn(travok::testing::kDiskFileSystems),
                         travok::testing::DiskFileSystemCaseName);

}  // namespace
