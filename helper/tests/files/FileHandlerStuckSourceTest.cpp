#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using filetests::AcrossFileSystems;
using filetests::CaseName;
using filetests::HasImmutableFlag;
using filetests::ImmutableItem;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::RecordingHandler;
using filetests::WriteFile;

namespace {

// A folder move from "tree" here to "tree" there; true when it answers that it moved. Its error lines
// (or what AppleFiles told) go to outLines.
using Move = std::function<bool(const QString& inSource, const QString& inTarget, QStringList& outLines)>;

struct StuckSource {
    const char* name;
    Move move;
    QStringList locked;  // in the work folder: what cannot be changed
    bool moved;          // the answer expected
};

void PrintTo(const StuckSource& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FolderMoveWithAStuckSource : public AcrossFileSystems<::testing::TestWithParam<StuckSource>> {};

// A folder moved to another file system whose source cannot be removed completely: the copy stands
// whole, so the move succeeds, settles what stood at the target and names what remained at the source.
// A source of which nothing could go keeps the item in one place: the copy goes again and the move
// fails.
TEST_P(FolderMoveWithAStuckSource, SucceedsOnceItsCopyStandsWhole)
{
    const StuckSource& c = GetParam();
    if (!HasImmutableFlag(here.path()))
        GTEST_SKIP() << "no immutable flag on " << here.path().toStdString();
    const QString tree = here.file("tree");
    MakeFolder(tree + "/deep");
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/deep/x.txt", "x");
    MakeFolder(there->file("tree"));
    WriteFile(there->file("tree/old.txt"), "old");
    QStringList lines;
    bool moved;
    {
        std::vector<std::unique_ptr<ImmutableItem>> locked;
        for (const QString& item : c.locked)
            locked.push_back(std::make_unique<ImmutableItem>(here.file(item)));
        moved = c.move(tree, there->file("tree"), lines);
    }
    EXPECT_EQ(moved, c.moved) << lines.join('\n').toStdString();
    EXPECT_EQ(Names(there->path()), QStringList({"tree"}));
    if (c.moved) {
        EXPECT_EQ(ReadFile(there->file("tree/a.txt")), "a");
        EXPECT_EQ(ReadFile(there->file("tree/deep/x.txt")), "x");
        EXPECT_EQ(Names(there->file("tree")), QStringList({"a.txt", "deep"}));
        EXPECT_EQ(Names(tree), QStringList({"deep"}));
        EXPECT_TRUE(lines.contains("Remained at the source: " + tree + "/deep/x.txt"))
            << lines.join('\n').toStdString();
    } else {
        EXPECT_EQ(Names(there->file("tree")), QStringList({"old.txt"}));
        EXPECT_EQ(Names(tree), QStringList({"a.txt", "deep"}));
    }
    EXPECT_EQ(ReadFile(tree + "/deep/x.txt"), "x");
}

bool Rename(const QString& inSource, const QString& inTarget, bool inCopyAcrossVolumes, QStringList& outLines)
{
    RecordingHandler handler;
    const bool moved = handler.rename(inSource, inTarget, 1, nullptr, inCopyAcrossVolumes);
    outLines = handler.messages(-2);
    return moved;
}

const Move kRename = [](const QString& inSource, const QString& inTarget, QStringList& outLines) {
    return Rename(inSource, inTarget, false, outLines);
};
const Move kRenameByCopying = [](const QString& inSource, const QString& inTarget, QStringList& outLines) {
    return Rename(inSource, inTarget, true, outLines);
};
INSTANTIATE_TEST_SUITE_P(
    Moves, FolderMoveWithAStuckSource,
    ::testing::Values(
        StuckSource{"RenameWithAFileDeepInsideLocked", kRename, {"tree/deep/x.txt"}, true},
        StuckSource{"RenameByCopyingWithAFileDeepInsideLocked", kRenameByCopying, {"tree/deep/x.txt"}, true},
        StuckSource{"RenameWithEveryFolderLocked", kRename, {"tree", "tree/deep"}, false},
        StuckSource{"RenameByCopyingWithEveryFolderLocked", kRenameByCopying, {"tree", "tree/deep"}, false}),
    CaseName<StuckSource>);

// AppleFiles::move does the same, and tells what remained where it is asked for what it left behind.
class AppleFilesMoveWithAStuckSource : public AcrossFileSystems<> {};

TEST_F(AppleFilesMoveWithAStuckSource, SucceedsOnceItsCopyStandsWhole)
{
    if (!HasImmutableFlag(here.path()))
        GTEST_SKIP() << "no immutable flag on " << here.path().toStdString();
    for (const bool partWay : {true, false}) {
        SCOPED_TRACE(partWay ? "a file deep inside locked" : "the folder locked");
        const QString tree = here.file("tree");
        MakeFolder(tree + "/deep");
        WriteFile(tree + "/a.txt", "a");
        WriteFile(tree + "/deep/x.txt", "x");
        QString error;
        QStringList lines;
        bool moved;
        {
            const ImmutableItem deep(partWay ? tree + "/deep/x.txt" : tree + "/deep");
            const ImmutableItem top(partWay ? tree + "/deep/x.txt" : tree);
            moved = AppleFiles::move(tree, there->path(), "tree", error, &lines);
        }
        EXPECT_EQ(moved, partWay) << error.toStdString();
        EXPECT_EQ(Names(there->path()), partWay ? QStringList({"tree"}) : QStringList());
        EXPECT_EQ(lines,
                  partWay ? QStringList({"Remained at the source: " + tree + "/deep/x.txt"}) : QStringList());
        EXPECT_EQ(ReadFile(tree + "/deep/x.txt"), "x");
        Velmora::FileHandler::instance()->remove(tree);
        Velmora::FileHandler::instance()->remove(there->file("tree"));
    }
}

}  // namespace
