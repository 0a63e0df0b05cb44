#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

namespace {

// A move to another file system of "item" (a file or a folder) out of a folder whose items cannot be
// removed; true when it answers that it moved. outSaid gets its error lines, outPauses its waits.
struct UnremovableSource {
    const char* name;
    bool folder;
    std::function<bool(const QString& inItem, const QString& inTarget, QString& outSaid, int& outPauses)>
        move;
};

void PrintTo(const UnremovableSource& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

bool RenameUnremovable(const QString& inItem, const QString& inTarget, QString& outSaid, int& outPauses)
{
    RecordingHandler handler;
    const bool moved = handler.rename(inItem, inTarget, 1, nullptr, true);
    outSaid = handler.messages(-2).join('\n');
    outPauses = int(handler.pauses.size());
    return moved;
}

bool MoveUnremovable(const QString& inItem, const QString& inTarget, QString& outSaid, int&)
{
    QFile::remove(inTarget);  // AppleFiles::move never replaces
    return AppleFiles::move(inItem, QFileInfo(inTarget).absolutePath(), QFileInfo(inTarget).fileName(),
                            outSaid);
}

class MoveOfAnUnremovableSource : public AcrossFileSystems<::testing::TestWithParam<UnremovableSource>> {};

// The source's folder cannot be changed (immutable, which stops root too): the move fails before it
// copies anything, saying why, without waiting for a refusal that cannot pass; what stood at the target
// is never set aside, and the source stays.
TEST_P(MoveOfAnUnremovableSource, FailsBeforeItCopiesAnything)
{
    const UnremovableSource& c = GetParam();
    if (!HasImmutableFlag(here.path()))
        GTEST_SKIP() << "no immutable flag on " << here.path().toStdString();
    const QString item = here.file("src/item");
    MakeFolder(here.file("src"));
    if (c.folder) {
        MakeFolder(item);
        WriteFile(item + "/new.txt", "new");
    } else {
        WriteFile(item, "new");
    }
    WriteFile(there->file("item"), "old");
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(there->file("item")).constData(), &before), 0);
    QString said;
    int pauses = 0;
    bool moved;
    {
        const ImmutableItem locked(here.file("src"));
        moved = c.move(item, there->file("item"), said, pauses);
    }
    EXPECT_FALSE(moved);
    EXPECT_TRUE(said.contains("Cannot move \"" + item + "\": it could not be removed from its place"))
        << said.toStdString();
    EXPECT_EQ(pauses, 0);
    struct stat after {};
    if (QFileInfo::exists(there->file("item"))) {
        ASSERT_EQ(::stat(QFile::encodeName(there->file("item")).constData(), &after), 0);
        EXPECT_TRUE(after.st_ctim.tv_sec == before.st_ctim.tv_sec
                    && after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
            << "what stood at the target was set aside";
        EXPECT_EQ(ReadFile(there->file("item")), "old");
    }
    EXPECT_EQ(Names(there->path()).filter("item.").size(), 0);
    EXPECT_EQ(c.folder ? ReadFile(item + "/new.txt") : ReadFile(item), "new");
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveOfAnUnremovableSource,
                         ::testing::Values(UnremovableSource{"RenameFile", false, RenameUnremovable},
                                           UnremovableSource{"RenameFolder", true, RenameUnremovable},
                                           UnremovableSource{"AppleFilesMoveFolder", true, MoveUnremovable}),
                         CaseName<UnremovableSource>);

}  // namespace
