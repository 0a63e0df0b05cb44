#include "foundation/core/PMacHiddenParts.h"
#include "foundation/tests/services/SystemCallStops.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/FuseFileSystems.h"
#include "testing/OtherPidNamespace.h"
#include "testing/SmallFileSystem.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using filetests::CaseName;
using filetests::Folder;
using filetests::ImmutableItem;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

std::string SystemText(const QString& inPath)
{
    return QFile::encodeName(inPath).toStdString();
}

// "source" of the folder (a file, or a folder holding "file"), with the text.
void MakeItem(const QString& inPath, bool inFolder, const QByteArray& inText)
{
    if (!inFolder) {
        WriteFile(inPath, inText);
        return;
    }
    MakeFolder(inPath);
    WriteFile(inPath + "/file", inText);
}

QByteArray TextOf(const QString& inPath, bool inFolder)
{
    return ReadFile(inFolder ? inPath + "/file" : inPath);
}

// Runs the handler's copy (or move by copying) of inSource to inTarget in a traced child; at each rename it
// makes, inAtRename runs with the rename's old and new paths. Answers whether the operation answered
// true, and in outLines what the handler logged, one line each.
bool TransferWithRenamesWatched(bool inMove, const QString& inSource, const QString& inTarget,
                                const std::function<void(const std::string&, const std::string&)>& inAtRename,
                                QString& outLines)
{
    const travok::testing::TemporaryFolder said("taken-said");
    const int done = filesystemtest::RunWithSystemCallStops(
        [&] {
            RecordingHandler handler;
            const bool transferred = inMove ? handler.rename(inSource, inTarget, 1, nullptr, true)
                                            : handler.copy(inSource, inTarget);
            std::ofstream lines(said.File("lines"));
            for (const RecordingHandler::Line& line : handler.lines)
                lines << line.message.toStdString() << '\n';
            return transferred ? 0 : 1;
        },
        [&](const filesystemtest::SystemCallStop& inStop) {
            if (!inStop.returning && filesystemtest::IsRename(inStop))
                inAtRename(filesystemtest::RenamedFrom(inStop), filesystemtest::RenamedTo(inStop));
        });
    std::ifstream lines(said.File("lines"));
    outLines = QString::fromStdString(std::string(std::istreambuf_iterator<char>(lines), {}));
    return done == 0;
}

// A copy or move of the handler's between file systems, of a file or a folder, onto an item that stands
// there or to a free name.
struct HandlerTransfer {
    std::string name;
    bool folder;
    bool targetStands;
    bool move;
};

void PrintTo(const HandlerTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class TakenPartTest : public ::testing::TestWithParam<HandlerTransfer> {};

// Another program takes the copy's hidden part away (it took it for a leftover) just before the part takes
// its name: the operation fails saying so, names no hidden part, and what stood at the target stays.
TEST_P(TakenPartTest, ACopyTakenAwayIsToldAsSuch)
{
    const HandlerTransfer& transfer = GetParam();
    Folder here;
    MakeItem(here.file("source"), transfer.folder, "new");
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString target = QFile::decodeName(inVolume.c_str()) + "/target";
        if (transfer.targetStands)
            MakeItem(target, transfer.folder, "old");
        bool taken = false;
        QString lines;
        EXPECT_FALSE(TransferWithRenamesWatched(
            transfer.move, here.file("source"), target,
            [&](const std::string& inFrom, const std::string& inTo) {
                if (!taken && inTo == SystemText(target)) {
                    std::filesystem::remove_all(inFrom);
                    taken = true;
                }
            },
            lines));
        ASSERT_TRUE(taken);
        EXPECT_TRUE(lines.contains("its copy was taken away before it could take the name"))
            << lines.toStdString();
        for (const char* wrong : {"Can't put aside", ".copying-", ".moving-"})
            EXPECT_FALSE(lines.contains(wrong)) << lines.toStdString();
        if (transfer.targetStands) {
            EXPECT_EQ(TextOf(target, transfer.folder), "old");
        }
        EXPECT_EQ(Names(QFile::decodeName(inVolume.c_str())),
                  transfer.targetStands ? QStringList{"target"} : QStringList());
    });
    EXPECT_EQ(TextOf(here.file("source"), transfer.folder), "new");
}

INSTANTIATE_TEST_SUITE_P(Transfers, TakenPartTest,
                         ::testing::Values(HandlerTransfer{"FileCopiedOverAFile", false, true, false},
                                           HandlerTransfer{"FileCopiedToAFreeName", false, false, false},
                                           HandlerTransfer{"FolderCopiedOverAFolder", true, true, false},
                                           HandlerTransfer{"FolderCopiedToAFreeName", true, false, false},
                                           HandlerTransfer{"FileMovedOverAFile", false, true, true},
                                           HandlerTransfer{"FolderMovedOverAFolder", true, true, true}),
                         CaseName<HandlerTransfer>);

// Where no two items can swap names (exFAT), what stands at the target is put aside before the copy takes
// its name; another program removes it just then: nothing is left to put aside, and the copy takes the name.
TEST(TakenTarget, ATargetRemovedMeanwhileLeavesTheNameToTheCopy)
{
    Folder here;
    MakeItem(here.file("source"), true, "new");
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        const QString target = QFile::decodeName(inMounted.c_str()) + "/target";
        MakeItem(target, true, "old");
        bool removed = false;
        QString lines;
        EXPECT_TRUE(TransferWithRenamesWatched(
            false, here.file("source"), target,
            [&](const std::string& inFrom, const std::string&) {
                if (!removed && inFrom == SystemText(target)) {
                    std::filesystem::remove_all(inFrom);
                    removed = true;
                }
            },
            lines))
            << lines.toStdString();
        ASSERT_TRUE(removed);
        EXPECT_EQ(TextOf(target, true), "new");
        EXPECT_EQ(Names(QFile::decodeName(inMounted.c_str())), QStringList{"target"});
    });
}

// While a rename waits to try again, what stood at its target waits aside; another program (in another PID
// namespace, which sees none of this one's processes) takes it for a killed operation's and puts it back
// under its name. When the rename gives up, that item is back where it was: nothing says it was kept aside.
TEST(PutBackMeanwhile, AnItemBackUnderItsNameIsNotToldAsKeptAside)
{
    Folder here;
    MakeItem(here.file("source"), true, "new");
    ASSERT_TRUE(QFile::link("elsewhere", here.file("target")));
    const ImmutableItem immovable(here.file("source"));
    if (!immovable.isSet())
        GTEST_SKIP() << "no immutable flag on this file system";
    RecordingHandler handler;
    int putBack = -1;
    handler.setSleeper([&](unsigned long) {
        if (putBack < 0)
            putBack = travok::testing::RunInOtherPidNamespace([&] {
                PMacHiddenParts::ClearLeftoversOf(SystemText(here.file("target")));
                return 0;
            });
    });
    EXPECT_FALSE(handler.rename(here.file("source"), here.file("target")));
    if (putBack == travok::testing::kNoPidNamespace)
        GTEST_SKIP() << "this process may not make a PID namespace";
    EXPECT_EQ(putBack, 0);
    EXPECT_EQ(QFile::symLinkTarget(here.file("target")), here.file("elsewhere"));
    EXPECT_EQ(Names(here.path()), (QStringList{"source", "target"}));
    for (const QString& line : handler.messages(-2))
        EXPECT_FALSE(line.contains("kept as")) << line.toStdString();
}

}  // namespace
