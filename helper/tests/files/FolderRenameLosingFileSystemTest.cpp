/*
 * Parameterized test that runs seven copy and move routines onto a FAT mount provided by
 * RunOnFatFileSystem. Each FolderTransfer adapts one routine to a common signature: source,
 * destination folder, full target path, and text out. RunFileSystemTransfer turns a GException
 * into false plus its message. RunHandlerTransfer collects the RecordingHandler's error lines.
 * Each case must fail, name the target together with the word "lacks", leave the mount empty and
 * keep the source unchanged.
 */
#include "foundation/core/GException.h"
#include "foundation/services/GFileSystem.h"
#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "network/support/QtConversions.h"
#include "testing/FuseFileSystems.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using filetests::CaseName;
using filetests::Folder;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// One way to copy or move the folder inSource to inTarget (a folder of that name inside inInto); true
// when it answers that it did. outSaid gets its error text or log lines.
struct FolderTransfer {
    // Used by PrintTo and CaseName to label each case.
    const char* name;
    // The GFileSystem and AppleFiles cases use inInto, the handler cases use inTarget; each
    // ignores the argument it has no use for.
    std::function<bool(const QString& inSource, const QString& inInto, const QString& inTarget,
                       QString& outSaid)>
        run;
};

void PrintTo(const FolderTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// Converts both paths with QStringToGPathName and runs inRun. Only a GException becomes false with
// its full message; any other exception propagates to the test.
bool RunFileSystemTransfer(const std::function<void(const GPathName&, const GPathName&)>& inRun,
                           const QString& inSource, const QString& inInto, QString& outSaid)
{
    try {
        inRun(QStringToGPathName(inSource, false), QStringToGPathName(inInto, false));
        return true;
    } catch (const GException& failure) {
        outSaid = GStringToQString(failure.GetFullMessageString());
        return false;
    }
}

// The error-level lines (-2) are joined with newlines, so the test can search them as one text.
bool RunHandlerTransfer(const std::function<bool(RecordingHandler&)>& inRun, QString& outSaid)
{
    RecordingHandler handler;
    const bool done = inRun(handler);
    outSaid = handler.messages(-2).join('\n');
    return done;
}

// Seven cases: copy and move for GFileSystem and for AppleFiles, and a copy, an entry-by-entry
// copy and a rename through the handler.
const FolderTransfer kTransfersOntoFat[] = {
    {"FileSystemCopyFolder",
     [](const QString& inSource, const QString& inInto, const QString&, QString& outSaid) {
         return RunFileSystemTransfer(
             [](const GPathName& inFrom, const GPathName& inTo) {
                 // Receives the path of the placed copy; the test ignores it and checks the mount
                 // itself.
                 GPathName copy;
                 GFileSystem::CopyFolder(inFrom, inTo, copy, false);
             },
             inSource, inInto, outSaid);
     }},
    {"FileSystemMoveFolder",
     [](const QString& inSource, const QString& inInto, const QString&, QString& outSaid) {
         return RunFileSystemTransfer(
             [](const GPathName& inFrom, const GPathName& inTo) {
                 GPathName moved;
                 GFileSystem::MoveFolder(inFrom, inTo, moved, false);
             },
             inSource, inInto, outSaid);
     }},
    {"AppleFilesCopy",
     [](const QString& inSource, const QString& inInto, const QString&, QString& outSaid) {
         // AppleFiles takes the destination folder and the name "tree", which together give the
         // same target as inTarget.
         return AppleFiles::copyFile(inSource, inInto, QStringLiteral("tree"), outSaid);
     }},
    {"AppleFilesMove",
     [](const QString& inSource, const QString& inInto, const QString&, QString& outSaid) {
         return AppleFiles::move(inSource, inInto, QStringLiteral("tree"), outSaid);
     }},
    {"HandlerCopy",
     [](const QString& inSource, const QString&, const QString& inTarget, QString& outSaid) {
         return RunHandlerTransfer(
             [&](RecordingHandler& ioHandler) { return ioHandler.copy(inSource, inTarget); }, outSaid);
     }},
    {"HandlerCopyEntryByEntry",
     [](const QString& inSource, const QString&, const QString& inTarget, QString& outSaid) {
         return RunHandlerTransfer(
             [&](RecordingHandler& ioHandler) {
                 QString result;
                 QString aux;
                 return ioHandler.copyFolder(inSource, inTarget, result, aux, nullptr,
                                             Velmora::FileHandler::FolderCopy::kEntryByEntry);
             },
             outSaid);
     }},
    {"HandlerRename",
     [](const QString& inSource, const QString&, const QString& inTarget, QString& outSaid) {
         return RunHandlerTransfer(
             [&](RecordingHandler& ioHandler) {
                 // The final true is the same flag FolderMoveTest passes for
                 // FileHandlerRenameByCopying.
                 return ioHandler.rename(inSource, inTarget, 1, nullptr, true);
             },
             outSaid);
     }},
};

class FolderRenameLosingFileSystemTest : public ::testing::TestWithParam<FolderTransfer> {};

// Onto FAT through fusefat, whose rename of a folder empties it, a folder copied or moved under a hidden
// name loses its items as it takes its name, though the kernel's cache of names still finds them there:
// the copy or move fails, naming what the placed folder lacks, leaves nothing at the target and keeps
// the source whole.
TEST_P(FolderRenameLosingFileSystemTest, AFolderThatLostItsItemsInTheRenameFailsAndTheSourceStays)
{
    const FolderTransfer& c = GetParam();
    Folder here;
    const QString tree = here.file("tree");
    MakeFolder(tree);
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/b.txt", "bb");
    travok::testing::RunOnFatFileSystem([&](const std::string& inMounted) {
        const QString fat = QFile::decodeName(inMounted.c_str());
        QString said;
        // The target is always fat + "/tree", so the failure text must name that path.
        EXPECT_FALSE(c.run(tree, fat, fat + "/tree", said));
        // Both conditions must hold in the one text; a message without the target path or without
        // "lacks" fails.
        EXPECT_TRUE(said.contains(fat + "/tree") && said.contains("lacks")) << said.toStdString();
        // Names lists hidden entries too, so any leftover hidden copy at the mount fails this
        // check.
        EXPECT_EQ(Names(fat), QStringList());
    });
    // Checked after the mount callback: the source must still hold both files, including after the
    // move cases.
    EXPECT_EQ(Names(tree), QStringList({"a.txt", "b.txt"}));
    // Comparing the content of b.txt also catches a source file that was emptied or truncated.
    EXPECT_EQ(ReadFile(tree + "/b.txt"), "bb");
}

// ValuesIn creates one case per element of kTransfersOntoFat.
INSTANTIATE_TEST_SUITE_P(Transfers, FolderRenameLosingFileSystemTest, ::testing::ValuesIn(kTransfersOntoFat),
                         CaseName<FolderTransfer>);

}  // namespace
