#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/FuseFileSystems.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using filetests::CaseName;
using filetests::Folder;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// A copy or move of the file "doc.txt" or of the folder "tree" of one folder into another folder of
// another file system, under the same name; true when it answers that it did, with what it logged or
// answered as the error.
struct Transfer {
    std::string name;
    bool folder;
    std::function<bool(const QString& inFrom, const QString& inTo, QString& outErrors)> run;
};

void PrintTo(const Transfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

bool CopyItemWithTheHandler(const QString& inItem, const QString& inFrom, const QString& inTo,
                            QString& outErrors)
{
    RecordingHandler handler;
    const bool copied = handler.copy(inFrom + "/" + inItem, inTo + "/" + inItem);
    outErrors = handler.messages(-2).join('\n');
    return copied;
}

bool MoveItemWithTheHandler(const QString& inItem, const QString& inFrom, const QString& inTo,
                            QString& outErrors)
{
    RecordingHandler handler;
    const bool moved = handler.rename(inFrom + "/" + inItem, inTo + "/" + inItem, 1, nullptr, true);
    outErrors = handler.messages(-2).join('\n');
    return moved;
}

const Transfer kTransfers[] = {
    {"HandlerCopiesTheFile", false,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return CopyItemWithTheHandler("doc.txt", inFrom, inTo, outErrors);
     }},
    {"HandlerCopiesTheFolder", true,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return CopyItemWithTheHandler("tree", inFrom, inTo, outErrors);
     }},
    {"HandlerMovesTheFile", false,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return MoveItemWithTheHandler("doc.txt", inFrom, inTo, outErrors);
     }},
    {"HandlerMovesTheFolder", true,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return MoveItemWithTheHandler("tree", inFrom, inTo, outErrors);
     }},
    {"AppleFilesCopiesTheFile", false,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return AppleFiles::copyFile(inFrom + "/doc.txt", inTo, "doc.txt", outErrors);
     }},
    {"AppleFilesMovesTheFile", false,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return AppleFiles::move(inFrom + "/doc.txt", inTo, "doc.txt", outErrors);
     }},
    {"AppleFilesMovesTheFolder", true,
     [](const QString& inFrom, const QString& inTo, QString& outErrors) {
         return AppleFiles::move(inFrom + "/tree", inTo, "tree", outErrors);
     }},
};

class WritesFailingAtClose : public ::testing::TestWithParam<Transfer> {};

// A network share on a full server takes every write and reports that it kept none only at the file's
// sync and close: the copy or move fails and says why, leaves no part, and neither replaces the earlier
// version of the file nor removes the source.
TEST_P(WritesFailingAtClose, FailsKeepingTheEarlierVersionAndTheSource)
{
    Folder here;
    WriteFile(here.file("doc.txt"), QByteArray(20000, 'n'));
    MakeFolder(here.file("tree"));
    for (const char* name : {"a.txt", "b.txt"})
        WriteFile(here.file("tree/") + name, QByteArray(5000, name[0]));
    travok::testing::RunOnFileSystemFailingWritesAtClose(
        [&](const std::string& inMounted, const std::string& inBacking) {
            const QString backing = QFile::decodeName(inBacking.c_str());
            // A move never replaces: the earlier version stands only where a copy is made.
            const bool replaces = !GetParam().folder && GetParam().name.find("Copies") != std::string::npos;
            if (replaces)
                WriteFile(backing + "/doc.txt", "earlier");
            QString errors;
            EXPECT_FALSE(GetParam().run(here.path(), QFile::decodeName(inMounted.c_str()), errors));
            EXPECT_TRUE(errors.contains("No space left on device")) << errors.toStdString();
            EXPECT_EQ(Names(backing), replaces ? QStringList({"doc.txt"}) : QStringList());
            if (replaces) {
                EXPECT_EQ(ReadFile(backing + "/doc.txt"), "earlier");
            }
        });
    EXPECT_EQ(ReadFile(here.file("doc.txt")), QByteArray(20000, 'n'));
    for (const char* name : {"a.txt", "b.txt"})
        EXPECT_EQ(ReadFile(here.file("tree/") + name), QByteArray(5000, name[0]));
}

INSTANTIATE_TEST_SUITE_P(Transfers, WritesFailingAtClose, ::testing::ValuesIn(kTransfers),
                         CaseName<Transfer>);

class WritesFailingAtSync : public ::testing::TestWithParam<Transfer> {};

// A disk behind a FUSE file system that fails at writeback reports it only at each file's sync: the copy
// or move fails, its last line (or error) saying which copy failed, at which step and why; it leaves no
// part and keeps the source.
TEST_P(WritesFailingAtSync, FailsSayingWhyInItsLastLine)
{
    Folder here;
    WriteFile(here.file("doc.txt"), QByteArray(20000, 'n'));
    MakeFolder(here.file("tree"));
    for (const char* name : {"a.txt", "b.txt"})
        WriteFile(here.file("tree/") + name, QByteArray(5000, name[0]));
    travok::testing::RunOnFileSystemFailingAtSync(
        [&](const std::string& inMounted, const std::string& inBacking) {
            QString errors;
            EXPECT_FALSE(GetParam().run(here.path(), QFile::decodeName(inMounted.c_str()), errors));
            const QString last = errors.section('\n', -1);
            const QString item = GetParam().folder ? QStringLiteral("/tree/") : QStringLiteral("/doc.txt");
            EXPECT_TRUE(last.contains("Cannot copy \"" + here.path() + item)) << errors.toStdString();
            EXPECT_TRUE(last.contains("at its sync (Input/output error)")) << errors.toStdString();
            EXPECT_EQ(Names(QFile::decodeName(inBacking.c_str())), QStringList());
        });
    EXPECT_EQ(ReadFile(here.file("doc.txt")), QByteArray(20000, 'n'));
    for (const char* name : {"a.txt", "b.txt"})
        EXPECT_EQ(ReadFile(here.file("tree/") + name), QByteArray(5000, name[0]));
}

INSTANTIATE_TEST_SUITE_P(Transfers, WritesFailingAtSync, ::testing::ValuesIn(kTransfers), CaseName<Transfer>);

// A rename over a file answers once the new name is on the disk; where the folder's sync fails, going back
// would leave the target with neither the file that stood there (gone in the rename) nor the new one.
TEST(FolderSyncFailing, ARenameOverAFileLeavesTheNewFileAtTheTarget)
{
    travok::testing::RunOnFileSystemFailingFolderSync([&](const std::string& inMounted) {
        const QString mounted = QFile::decodeName(inMounted.c_str());
        MakeFolder(mounted + "/a");
        MakeFolder(mounted + "/b");
        WriteFile(mounted + "/a/f", "new");
        WriteFile(mounted + "/b/f", "old");
        RecordingHandler handler;
        EXPECT_FALSE(handler.rename(mounted + "/a/f", mounted + "/b/f"));
        EXPECT_EQ(ReadFile(mounted + "/b/f"), QByteArray("new"));
    });
}

}  // namespace
