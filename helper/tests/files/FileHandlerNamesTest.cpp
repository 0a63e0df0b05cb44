#include "foundation/core/GException.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "network/support/QtConversions.h"
#include "testing/FolderNames.h"
#include "testing/FuseFileSystems.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

using filetests::CaseName;
using filetests::Folder;
using filetests::FolderOnOtherFileSystem;
using filetests::MakeFolder;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

using travok::testing::RawNames;

// Linux allows any bytes in a name; Qt reads a name that is no UTF-8 text with U+FFFD in it, and that
// text names no file.
const std::string kOddName = "caf\xE9.txt";
const QString kShownOddName = QStringLiteral("caf\\xE9.txt");

class FileHandlerOddNames : public ::testing::Test {
protected:
    // tree: "caf\xE9.txt" (10 bytes), ok.txt (3 bytes), sub/ok2.txt (2 bytes)
    void SetUp() override
    {
        MakeFolder(tree + "/sub");
        std::ofstream(QFile::encodeName(tree).toStdString() + "/" + kOddName) << "0123456789";
        WriteFile(tree + "/ok.txt", "abc");
        WriteFile(tree + "/sub/ok2.txt", "de");
    }

    std::string Tree() const { return QFile::encodeName(tree).toStdString(); }

    Folder folder;
    const QString tree = folder.file("tree");
    RecordingHandler handler;
};

// Sizes and counts read such an item by its bytes: they are true.
TEST_F(FileHandlerOddNames, AreMeasuredByTheirBytes)
{
    EXPECT_EQ(handler.sizeWithResourceFork(tree), 15);
    EXPECT_EQ(handler.countFiles(tree), 3);
    EXPECT_EQ(handler.countItems(tree), 5);
    EXPECT_EQ(handler.countTopEntries(tree), 3);
    EXPECT_TRUE(handler.messages(-2).isEmpty()) << handler.messages(-2).join('\n').toStdString();
}

// Walks that must give the item's path fail, naming it with its bytes escaped and asking to rename it.
TEST_F(FileHandlerOddNames, FailWalksThatMustNameThem)
{
    struct Case {
        const char* name;
        std::function<bool()> failed;
    };
    std::unique_ptr<Folder> there = FolderOnOtherFileSystem(folder.path());
    const QString elsewhere = there ? there->file("tree") : folder.file("copy");
    const Case cases[] = {
        {"listEntries", [&] { return handler.listEntries(tree, true, true, false).isEmpty(); }},
        {"findAllMatching", [&] { return handler.findAllMatching(tree, "*").isEmpty(); }},
        {"findFile", [&] { return handler.findFile(tree, "nothing", 0).isEmpty(); }},
        {"hasNoLockedFiles", [&] { return !handler.hasNoLockedFiles(tree); }},
        {"copy", [&] { return !handler.copy(tree, folder.file("copy")); }},
        {"copyEntryByEntry",
         [&] {
             QString result;
             QString aux;
             return !handler.copyFolder(tree, folder.file("copy"), result, aux, nullptr,
                                        Velmora::FileHandler::FolderCopy::kEntryByEntry);
         }},
        {"move", [&] { return !handler.rename(tree, elsewhere); }},
        {"moveByCopying", [&] { return !handler.rename(tree, elsewhere, 1, nullptr, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.lines.clear();
        EXPECT_TRUE(c.failed());
        const QString errors = handler.messages(-2).join('\n');
        EXPECT_TRUE(errors.contains(tree + "/" + kShownOddName)) << errors.toStdString();
        EXPECT_TRUE(errors.contains("rename it")) << errors.toStdString();
        EXPECT_EQ(RawNames(Tree()), std::vector<std::string>({"caf\xE9.txt", "ok.txt", "sub"}));
        EXPECT_FALSE(QFileInfo::exists(folder.file("copy")));
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
    }
}

// Removals take such an item by its bytes.
TEST_F(FileHandlerOddNames, AreRemovedByTheirBytes)
{
    EXPECT_TRUE(handler.cleanupFolder(tree));
    EXPECT_TRUE(RawNames(Tree()).empty());
    SetUp();
    EXPECT_TRUE(handler.remove(tree));
    EXPECT_TRUE(RawNames(folder.path().toStdString()).empty());
    EXPECT_TRUE(handler.messages(-2).isEmpty()) << handler.messages(-2).join('\n').toStdString();
}

// A name that the target's file system refuses (exFAT: "?") fails a copy there naming the item, the path
// its copy was to take, the step and why, and saying that the name may not be allowed there: the system's
// error alone ("No such file or directory") names nothing.
struct RefusedNameCopy {
    std::string name;
    // Copies the folder "t" (the file "t/sub/q?mark" in it) or, for a file, "t/sub/q?mark" itself, into
    // the folder; answers what it said.
    std::function<QString(const QString& inFolder, const QString& inThere)> copy;
    bool file;
};

void PrintTo(const RefusedNameCopy& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class RefusedNameCopies : public ::testing::TestWithParam<RefusedNameCopy> {};

TEST_P(RefusedNameCopies, NameTheItemTheStepAndTheName)
{
    const Folder here;
    MakeFolder(here.file("t/sub"));
    WriteFile(here.file("t/ok"), "a");
    WriteFile(here.file("t/sub/q?mark"), "b");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        const QString there = QFile::decodeName(inMounted.c_str());
        const QString said = GetParam().copy(here.path(), there);
        const QString copy = GetParam().file ? there + "/q?mark" : there + "/t/sub/q?mark";
        EXPECT_TRUE(said.contains("Cannot copy \"" + here.file("t/sub/q?mark") + "\" to \"" + copy
                                  + "\": making its copy failed ("))
            << said.toStdString();
        EXPECT_TRUE(said.contains("Its file system may not allow that name.")) << said.toStdString();
        EXPECT_FALSE(said.contains(".copying-")) << said.toStdString();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Copies, RefusedNameCopies,
    ::testing::Values(RefusedNameCopy{"FileSystemCopyFolder",
                                      [](const QString& inFolder, const QString& inThere) {
                                          try {
                                              GPathName copied;
                                              GFileSystem::CopyFolder(
                                                  QStringToGPathName(inFolder + "/t", false),
                                                  QStringToGPathName(inThere, false), copied, false);
                                          } catch (const GException& failure) {
                                              return GStringToQString(failure.GetFullMessageString());
                                          }
                                          return QString();
                                      },
                                      false},
                      RefusedNameCopy{"HandlerCopy",
                                      [](const QString& inFolder, const QString& inThere) {
                                          RecordingHandler handler;
                                          EXPECT_FALSE(handler.copy(inFolder + "/t", inThere + "/t"));
                                          return handler.messages(-2).join('\n');
                                      },
                                      false},
                      RefusedNameCopy{"AppleFilesCopyFile",
                                      [](const QString& inFolder, const QString& inThere) {
                                          QString error;
                                          EXPECT_FALSE(AppleFiles::copyFile(inFolder + "/t/sub/q?mark",
                                                                            inThere, "q?mark", error));
                                          return error;
                                      },
                                      true}),
    CaseName<RefusedNameCopy>);

}  // namespace
