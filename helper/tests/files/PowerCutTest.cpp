// What the file services' success promises after a power loss: a copy or move that answered true stands whole
// at its final name on the disk (each file's data, every folder of its tree), and a move's source went only
// once it did. Each operation runs onto a disk whose volatile cache a power cut empties at once after the
// answer.

#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/FuseFileSystems.h"
#include "testing/SmallFileTree.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using filetests::Folder;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;
using travok::testing::DiskFileSystem;

namespace {

void ExpectWholeTree(const QString& inTree)
{
    EXPECT_EQ(travok::testing::WhatTheSmallFileTreeLacks(QFile::encodeName(inTree).toStdString()), "")
        << "right after success, then the power went";
}

struct Operation {
    const char* name;
    // Runs it from the folder inHere (the tests' own file system) to the folder inDisk; true when it answers
    // that it did.
    std::function<bool(const QString& inHere, const QString& inDisk)> run;
    // Says what is not as success promised after the cut.
    std::function<void(const QString& inHere, const QString& inDisk)> check;
};

const Operation kOperations[] = {
    {"FileHandler::copy of a folder",
     [](const QString& inHere, const QString& inDisk) {
         return RecordingHandler().copy(inHere + "/tree", inDisk + "/tree");
     },
     [](const QString&, const QString& inDisk) { ExpectWholeTree(inDisk + "/tree"); }},
    {"FileHandler::rename of a folder to another file system",
     [](const QString& inHere, const QString& inDisk) {
         return RecordingHandler().rename(inHere + "/tree", inDisk + "/tree", 1, nullptr, true);
     },
     [](const QString& inHere, const QString& inDisk) {
         EXPECT_FALSE(QFileInfo::exists(inHere + "/tree"));
         ExpectWholeTree(inDisk + "/tree");
     }},
    {"FileHandler::copy of a file over an earlier version",
     [](const QString& inHere, const QString& inDisk) {
         return RecordingHandler().copy(inHere + "/doc.txt", inDisk + "/doc.txt");
     },
     [](const QString&, const QString& inDisk) {
         EXPECT_EQ(ReadFile(inDisk + "/doc.txt"), "the new version");
     }},
    {"AppleFiles::copyFile of a folder",
     [](const QString& inHere, const QString& inDisk) {
         QString error;
         return AppleFiles::copyFile(inHere + "/tree", inDisk, "tree", error);
     },
     [](const QString&, const QString& inDisk) { ExpectWholeTree(inDisk + "/tree"); }},
    {"AppleFiles::move of a file",
     [](const QString& inHere, const QString& inDisk) {
         QString error;
         return AppleFiles::move(inHere + "/doc.txt", inDisk, "moved.txt", error);
     },
     [](const QString& inHere, const QString& inDisk) {
         EXPECT_FALSE(QFileInfo::exists(inHere + "/doc.txt"));
         EXPECT_EQ(ReadFile(inDisk + "/moved.txt"), "the new version");
     }},
};

class PowerCutRightAfterSuccess : public ::testing::TestWithParam<DiskFileSystem> {};

TEST_P(PowerCutRightAfterSuccess, LeavesTheItemWholeAtItsName)
{
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        const Folder here("power-cut-source");
        travok::testing::MakeSmallFileTree(QFile::encodeName(here.file("tree")).toStdString());
        WriteFile(here.file("doc.txt"), "the new version");
        const auto disk = [](const std::string& inDisk) { return QFile::decodeName(inDisk.c_str()); };
        travok::testing::CutPowerRightAfter(
            GetParam(),
            [&](const std::string& inDisk) { WriteFile(disk(inDisk) + "/doc.txt", "the earlier version"); },
            [&](const std::string& inDisk) { EXPECT_TRUE(operation.run(here.path(), disk(inDisk))); },
            [&](const std::string& inDisk) { operation.check(here.path(), disk(inDisk)); });
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, PowerCutRightAfterSuccess,
                         ::testing::ValuesIn(travok::testing::kDiskFileSystems),
                         travok::testing::DiskFileSystemCaseName);

}  // namespace
