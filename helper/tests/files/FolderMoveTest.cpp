/*
 * Parameterized tests that transfer items to a second file system through AppleFiles::move,
 * FileHandler::rename and FileHandler::copy. Each case struct pairs a name with a std::function.
 * PrintTo and CaseName use that name to label the case in gtest output. One suite moves a linked
 * tree onto a small file system. Another transfers a dangling link. A third renames a link given
 * with a trailing slash, to the same file system and to another one.
 */
#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/LinkedTree.h"
#include "testing/SmallFileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using filetests::CaseName;
using filetests::Folder;
using filetests::Names;
using filetests::RecordingHandler;

namespace {

// Moves "tree" of one folder into the other; true when it answers that it did.
struct FolderMove {
    // Becomes the gtest case name through CaseName, so it may contain only letters, digits and
    // underscores.
    std::string name;
    // Takes the source folder and the target folder, collects error text in outErrors and returns
    // what the move reported.
    std::function<bool(const QString& inHere, const QString& inThere, QStringList& outErrors)> move;
};

// gtest prints the parameter with this overload instead of dumping its bytes.
void PrintTo(const FolderMove& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FolderMoveAcrossFileSystems : public ::testing::TestWithParam<FolderMove> {};

// A folder moved to another file system is what it was: links stay links (never followed out of the
// tree), hard links stay one file, a subfolder keeps its user attributes, and a dangling link goes
// along like any other link.
TEST_P(FolderMoveAcrossFileSystems, KeepsLinksHardLinksAndAttributes)
{
    Folder here;
    // The tree's links lead to this path beside the tree. LinkedTreeDifferences takes the same
    // path so it can check that the links were kept and not followed.
    const std::string outside = QFile::encodeName(here.file("outside")).toStdString();
    travok::testing::MakeLinkedTree(QFile::encodeName(here.file("tree")).toStdString(), outside);
    // The checks run inside the callback, while the small file system is available at inSmall.
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inSmall) {
        const QString there = QFile::decodeName(inSmall.c_str());
        QStringList errors;
        EXPECT_TRUE(GetParam().move(here.path(), there, errors)) << errors.join('\n').toStdString();
        // An empty difference report means the moved tree matches the linked tree that was built.
        EXPECT_EQ(travok::testing::LinkedTreeDifferences(inSmall + "/tree", outside), "");
        // Only "tree" may be at the target, so leftover hidden copies also fail the test.
        EXPECT_EQ(Names(there), QStringList{"tree"});
    });
    // Checked after the callback: only "outside" remains, which shows the tree left its source.
    EXPECT_EQ(Names(here.path()), QStringList{"outside"});
}

bool RenameWithTheHandler(const QString& inHere, const QString& inThere, QStringList& outErrors,
                          bool inCopyAcrossVolumes)
{
    RecordingHandler handler;
    // The last argument is the caller's flag; the FileHandlerRenameByCopying case passes true and
    // the plain rename case passes false.
    const bool moved = handler.rename(inHere + "/tree", inThere + "/tree", 1, nullptr, inCopyAcrossVolumes);
    // Only error-level lines (-2) are reported, so warnings do not fail the move.
    outErrors = handler.messages(-2);
    return moved;
}

// AppleFiles::move gets the target folder and the name "tree" separately, while the handler gets
// the full target path.
INSTANTIATE_TEST_SUITE_P(
    Moves, FolderMoveAcrossFileSystems,
    ::testing::Values(FolderMove{"AppleFilesMove",
                                 [](const QString& inHere, const QString& inThere, QStringList& outErrors) {
                                     QString error;
                                     const bool moved =
                                         AppleFiles::move(inHere + "/tree", inThere, "tree", error);
                                     // The error text is appended even when empty, so a successful
                                     // move can still leave one blank line.
                                     outErrors << error;
                                     return moved;
                                 }},
                      FolderMove{"FileHandlerRename",
                                 [](const QString& inHere, const QString& inThere, QStringList& outErrors) {
                                     return RenameWithTheHandler(inHere, inThere, outErrors, false);
                                 }},
                      FolderMove{"FileHandlerRenameByCopying",
                                 [](const QString& inHere, const QString& inThere, QStringList& outErrors) {
                                     return RenameWithTheHandler(inHere, inThere, outErrors, true);
                                 }}),
    CaseName<FolderMove>);

// A link that leads nowhere is moved or copied to another file system like any other link: as a link
// with its text, nothing left behind under a hidden name.
struct DanglingLinkTransfer {
    std::string name;
    std::function<bool(const QString& inLink, const QString& inThere, QStringList& outErrors)> transfer;
    // Set for the two move cases and clear for the copy case; the test expects the source link to
    // remain only for a copy.
    bool isMove;
};

void PrintTo(const DanglingLinkTransfer& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

// The AcrossFileSystems base provides here and there and skips the case when no second file system
// exists.
class DanglingLinkAcrossFileSystems
    : public filetests::AcrossFileSystems<::testing::TestWithParam<DanglingLinkTransfer>> {};

TEST_P(DanglingLinkAcrossFileSystems, GoesAsALink)
{
    // The link text is the relative "nowhere", which resolves to nothing.
    ASSERT_TRUE(QFile::link("nowhere", here.file("gone")));
    QStringList errors;
    EXPECT_TRUE(GetParam().transfer(here.file("gone"), there->path(), errors))
        << errors.join('\n').toStdString();
    EXPECT_EQ(Names(there->path()), QStringList{"gone"});
    // symLinkTarget resolves the text against the link's own folder. The comparison holds only if
    // the copy still has the relative text "nowhere" and has not been rewritten to a path back
    // here.
    EXPECT_EQ(QFileInfo(there->file("gone")).symLinkTarget(),
              QFileInfo(there->file("nowhere")).absoluteFilePath());
    // For a move the source link must be gone; for a copy it must still be there.
    EXPECT_EQ(QFileInfo(here.file("gone")).isSymLink(), !GetParam().isMove);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, DanglingLinkAcrossFileSystems,
    ::testing::Values(
        DanglingLinkTransfer{"AppleFilesMove",
                             [](const QString& inLink, const QString& inThere, QStringList& outErrors) {
                                 QString error;
                                 const bool moved = AppleFiles::move(inLink, inThere, "gone", error);
                                 outErrors << error;
                                 return moved;
                             },
                             true},
        DanglingLinkTransfer{"FileHandlerRename",
                             [](const QString& inLink, const QString& inThere, QStringList& outErrors) {
                                 RecordingHandler handler;
                                 // Uses the handler's default arguments, unlike the folder moves
                                 // above.
                                 const bool moved = handler.rename(inLink, inThere + "/gone");
                                 outErrors = handler.messages(-2);
                                 return moved;
                             },
                             true},
        DanglingLinkTransfer{"FileHandlerCopy",
                             [](const QString& inLink, const QString& inThere, QStringList& outErrors) {
                                 RecordingHandler handler;
                                 const bool copied = handler.copy(inLink, inThere + "/gone");
                                 outErrors = handler.messages(-2);
                                 return copied;
                             },
                             false}),
    CaseName<DanglingLinkTransfer>);

struct SlashedLinkMove {
    std::string name;
    // Chooses whether the target lies in there or in here.
    bool toOtherFileSystem;
};

void PrintTo(const SlashedLinkMove& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class SlashedLinkMoves : public filetests::AcrossFileSystems<::testing::TestWithParam<SlashedLinkMove>> {};

// "link/" names the folder the link leads to; a move of it takes the link along and leaves that folder.
TEST_P(SlashedLinkMoves, TakeTheLinkAlong)
{
    filetests::MakeFolder(here.file("d"));
    filetests::WriteFile(here.file("d/keep.txt"), "keep");
    // The link text is the absolute path of d, so it stays valid wherever the link is moved.
    ASSERT_TRUE(QFile::link(here.file("d"), here.file("dl")));
    const QString target = (GetParam().toOtherFileSystem ? there->path() : here.path()) + "/moved";
    RecordingHandler handler;
    // "dl/" with its trailing slash names the folder behind the link. The final true matches the
    // copy-across-volumes flag used by FileHandlerRenameByCopying.
    EXPECT_TRUE(handler.rename(here.file("dl/"), target, 1, nullptr, true))
        << handler.messages(-2).join('\n').toStdString();
    // A move that succeeds must also log no errors along the way.
    EXPECT_TRUE(handler.messages(-2).isEmpty()) << handler.messages(-2).join('\n').toStdString();
    EXPECT_FALSE(QFileInfo(here.file("dl")).isSymLink());
    // The target is the link itself, still leading to d, and not a copy of the folder.
    EXPECT_EQ(QFileInfo(target).symLinkTarget(), here.file("d"));
    // d keeps exactly its one file, so none of its content moved.
    EXPECT_EQ(Names(here.file("d")), QStringList{"keep.txt"});
}

// The SameFileSystem case also runs under AcrossFileSystems, so it is skipped too on a machine
// without a second file system.
INSTANTIATE_TEST_SUITE_P(Targets, SlashedLinkMoves,
                         ::testing::Values(SlashedLinkMove{"SameFileSystem", false},
                                           SlashedLinkMove{"OtherFileSystem", true}),
                         CaseName<SlashedLinkMove>);

}  // namespace
