#include "foundation/core/GException.h"
#include "foundation/core/PMacFileLeftBehind.h"
#include "foundation/services/GFileSystem.h"
#include "foundation/tests/services/SystemCallStops.h"
#include "helper/files/AppleFiles.h"
#include "helper/tests/files/FileTestSupport.h"
#include "network/support/QtConversions.h"
#include "testing/FuseFileSystems.h"
#include "testing/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <filesystem>
#include <fstream>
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

// One way to move an item (a file, a link or a folder) into a folder under its own name: true when it
// answers that it did; outLines gets its error text and what it told or logged, one line each, and
// outPauses how long it waited between attempts.
struct MoveEntry {
    std::string name;
    std::function<bool(const QString& inItem, const QString& inFolder, QStringList& outLines, int& outPauses)>
        move;
};

void PrintTo(const MoveEntry& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

bool MoveWithTheFileSystem(const QString& inItem, const QString& inFolder, QStringList& outLines, int&)
{
    PMacFileLeftBehind told;
    bool moved = true;
    try {
        const GPathName item = QStringToGPathName(inItem, false);
        const GPathName folder = QStringToGPathName(inFolder, false);
        GPathName newPath;
        if (QFileInfo(inItem).isDir() && !QFileInfo(inItem).isSymLink())
            GFileSystem::MoveFolder(item, folder, newPath, false);
        else
            GFileSystem::MoveFile(item, folder, newPath, false);
    } catch (const GException& failure) {
        outLines << GStringToQString(failure.GetFullMessageString());
        moved = false;
    }
    for (const std::string& line : told.GetLines())
        outLines << QString::fromStdString(line);
    return moved;
}

bool MoveWithAppleFiles(const QString& inItem, const QString& inFolder, QStringList& outLines, int&)
{
    QString error;
    const bool moved = AppleFiles::move(inItem, inFolder, QFileInfo(inItem).fileName(), error, &outLines);
    if (!moved)
        outLines << error;
    return moved;
}

bool RenameEntryWithTheHandler(const QString& inItem, const QString& inFolder, QStringList& outLines,
                               int& outPauses)
{
    RecordingHandler handler;
    const bool moved = handler.rename(inItem, inFolder + "/" + QFileInfo(inItem).fileName());
    outLines = handler.messages(-2);
    outPauses = int(handler.pauses.size());
    return moved;
}

class MoveEntryPointsTest : public ::testing::TestWithParam<MoveEntry> {
protected:
    bool Move(const QString& inItem, const QString& inFolder)
    {
        lines.clear();
        pauses = 0;
        return GetParam().move(inItem, inFolder, lines, pauses);
    }

    QString Said() const { return lines.join('\n'); }

    // Moves the item in a traced child, inAtStop run at each of its system calls while it waits: 0 when it
    // moved, 1 when it failed, -1 when it did not end. SaidInChild then gives what it said.
    int MoveTraced(const QString& inItem, const QString& inFolder,
                   const std::function<void(const filesystemtest::SystemCallStop&)>& inAtStop)
    {
        return filesystemtest::RunWithSystemCallStops(
            [&] {
                const bool done = Move(inItem, inFolder);
                std::ofstream(childSaid.File("lines")) << Said().toStdString();
                return done ? 0 : 1;
            },
            inAtStop);
    }

    std::string SaidInChild() const
    {
        std::ifstream lineFile(childSaid.File("lines"));
        return std::string((std::istreambuf_iterator<char>(lineFile)), std::istreambuf_iterator<char>());
    }

    Folder here;
    travok::testing::TemporaryFolder childSaid{"move-said"};
    QStringList lines;
    int pauses = 0;
};

// exFAT holds no symbolic links: a link moved there, or a folder that holds one, fails naming the link
// and saying so (never a hidden part's name), and the source stays whole.
TEST_P(MoveEntryPointsTest, ALinkMovedWhereNoLinkCanBeNamesTheLink)
{
    MakeFolder(here.file("tree"));
    WriteFile(here.file("tree/file"), "data");
    ASSERT_TRUE(QFile::link("file", here.file("tree/link")));
    ASSERT_TRUE(QFile::link("tree/file", here.file("link")));
    travok::testing::RunOnExfatFileSystem([&](const std::string& inMounted) {
        const QString there = QFile::decodeName(inMounted.c_str());
        for (const QString& item : {QStringLiteral("tree"), QStringLiteral("link")}) {
            EXPECT_FALSE(Move(here.file(item), there));
            // The link by its path here, or by the path it was to take there, and the folder it was to go
            // into.
            const QString into = item == "tree" ? there + "/tree" : there;
            EXPECT_TRUE(
                Said().contains("/link\" into \"" + into + "\": its file system cannot hold symbolic links."))
                << Said().toStdString();
            for (const char* hidden : {".copying-", ".moving-", ".~#~"})
                EXPECT_FALSE(Said().contains(hidden)) << Said().toStdString();
            EXPECT_EQ(Names(there), QStringList());
        }
    });
    EXPECT_EQ(Names(here.path()), (QStringList{"link", "tree"}));
    EXPECT_EQ(Names(here.file("tree")), (QStringList{"file", "link"}));
}

// Off a read-only file system the copy stands and what had to stay at the source is told, naming that
// file system; nothing waits for a retry.
TEST_P(MoveEntryPointsTest, OffAReadOnlyFileSystemTheCopyStandsAndTheSourceIsTold)
{
    MakeFolder(here.file("ro/tree"));
    WriteFile(here.file("ro/tree/file"), "in the tree");
    WriteFile(here.file("ro/file"), "alone");
    MakeFolder(here.file("out"));
    travok::testing::RunWithReadOnlyMount(QFile::encodeName(here.file("ro")).toStdString(), [&] {
        const QString readOnly = "(the file system mounted at \"" + here.file("ro") + "\" is read-only)";
        EXPECT_TRUE(Move(here.file("ro/file"), here.file("out"))) << Said().toStdString();
        EXPECT_TRUE(Said().contains("Remained at the source: " + here.file("ro/file") + " " + readOnly))
            << Said().toStdString();
        EXPECT_TRUE(Move(here.file("ro/tree"), here.file("out"))) << Said().toStdString();
        EXPECT_TRUE(Said().contains("Remained at the source: " + here.file("ro/tree/file") + " " + readOnly))
            << Said().toStdString();
        EXPECT_EQ(pauses, 0);
    });
    EXPECT_EQ(ReadFile(here.file("out/file")), "alone");
    EXPECT_EQ(ReadFile(here.file("out/tree/file")), "in the tree");
    EXPECT_EQ(Names(here.file("out")), (QStringList{"file", "tree"}));
    EXPECT_EQ(ReadFile(here.file("ro/file")), "alone");
}

// Between two mounts of one file system no rename passes, whatever the device numbers say: the item is
// copied and its source removed, at once.
TEST_P(MoveEntryPointsTest, BetweenTwoMountsOfOneFileSystemTheItemIsCopiedAtOnce)
{
    MakeFolder(here.file("one/tree"));
    WriteFile(here.file("one/tree/file"), "in the tree");
    WriteFile(here.file("one/file"), "alone");
    MakeFolder(here.file("two"));
    MakeFolder(here.file("bound"));
    travok::testing::RunWithBindMount(
        QFile::encodeName(here.file("two")).toStdString(),
        QFile::encodeName(here.file("bound")).toStdString(), [&] {
            EXPECT_TRUE(Move(here.file("one/file"), here.file("bound"))) << Said().toStdString();
            EXPECT_TRUE(Move(here.file("one/tree"), here.file("bound"))) << Said().toStdString();
            EXPECT_EQ(pauses, 0);
        });
    EXPECT_EQ(ReadFile(here.file("two/file")), "alone");
    EXPECT_EQ(ReadFile(here.file("two/tree/file")), "in the tree");
    EXPECT_EQ(Names(here.file("one")), QStringList());
}

constexpr int kFiles = 20;

// Makes the folder, where it is not yet, with kFiles files of "data" in it (file100, file101 ...).
void MakeFolderWithFiles(const QString& inFolder)
{
    MakeFolder(inFolder);
    for (int number = 0; number < kFiles; ++number)
        WriteFile(inFolder + "/file" + QString::number(100 + number), "data");
}

// Removes one file of a copy that grows in a hidden folder below inFolder; answers its name, empty when
// there is none yet.
QString TakeOneCopiedFile(const QString& inFolder, bool inHidden = false)
{
    for (const QString& name : Names(inFolder)) {
        const QFileInfo item(inFolder + "/" + name);
        if (inHidden && item.isFile() && QFile::remove(item.filePath()))
            return name;
        if (item.isDir() && (inHidden || name.startsWith('.'))) {
            const QString taken = TakeOneCopiedFile(item.filePath(), true);
            if (!taken.isEmpty())
                return taken;
        }
    }
    return QString();
}

// A file taken from the move's copy while it grows (by a program that mistook it for a leftover) is
// missing from the tree the move placed: the move fails naming it, keeps its source whole and leaves
// nothing at the target.
TEST_P(MoveEntryPointsTest, AMoveWhoseCopyLacksWhatItCopiedKeepsItsSource)
{
    MakeFolderWithFiles(here.file("tree"));
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString there = QFile::decodeName(inVolume.c_str());
        int writes = 0;
        QString taken;
        const int moved =
            MoveTraced(here.file("tree"), there, [&](const filesystemtest::SystemCallStop& inStop) {
                if (!filesystemtest::WritesData(inStop) || inStop.returning || ++writes != kFiles / 2)
                    return;
                taken = TakeOneCopiedFile(there);
            });
        ASSERT_FALSE(taken.isEmpty());
        EXPECT_EQ(moved, 1);
        const std::string text = SaidInChild();
        EXPECT_NE(text.find(QFile::encodeName(here.file("tree/" + taken)).toStdString()), std::string::npos)
            << text;
        EXPECT_EQ(Names(there), QStringList());
    });
    EXPECT_EQ(Names(here.file("tree")).size(), kFiles);
}

// A file saved in place while it is moved to another file system (its size kept, its first bytes
// rewritten once the copy has begun): the copy holds the old bytes, so the move fails saying the file
// "changed while it was moved", the saved file stays and nothing stands at the target.
TEST_P(MoveEntryPointsTest, AFileSavedInPlaceWhileItIsMovedStays)
{
    const QByteArray data(1 << 20, 'o');
    WriteFile(here.file("doc.bin"), data);
    const std::string source = QFile::encodeName(here.file("doc.bin")).toStdString();
    // Dated long ago, so that a save now shows in the modification time however coarse the clock.
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), longAgo, 0), 0);
    const travok::testing::TemporaryFolder said("move-said");
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString there = QFile::decodeName(inVolume.c_str());
        const std::string volume = std::filesystem::canonical(inVolume).string();
        bool saved = false;
        const int moved = filesystemtest::RunWithSystemCallStops(
            [&] {
                const bool done = Move(here.file("doc.bin"), there);
                std::ofstream(said.File("lines")) << Said().toStdString();
                return done ? 0 : 1;
            },
            [&](const filesystemtest::SystemCallStop& inStop) {
                if (saved || !filesystemtest::WritesDataBelow(inStop, volume) || inStop.returning)
                    return;
                std::fstream file(source, std::ios::in | std::ios::out | std::ios::binary);
                file.write("EDITED!", 7);
                saved = bool(file);
            });
        ASSERT_TRUE(saved);
        EXPECT_EQ(moved, 1);
        std::ifstream lineFile(said.File("lines"));
        const std::string text((std::istreambuf_iterator<char>(lineFile)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("changed while it was moved"), std::string::npos) << text;
        EXPECT_EQ(Names(there), QStringList());
    });
    EXPECT_EQ(ReadFile(here.file("doc.bin")), "EDITED!" + data.mid(7));
}

// Moves the folder into inVolume in a traced child that is killed while it removes its source, once half
// of kFiles files are gone; false when it was not.
bool MoveKilledWhileItsSourceGoes(const QString& inTree, const std::string& inVolume,
                                  const std::function<bool()>& inMove)
{
    bool placed = false;
    int removals = 0;
    const std::string placedAs =
        inVolume + "/" + QFile::encodeName(QFileInfo(inTree).fileName()).toStdString();
    const int moved = filesystemtest::RunWithSystemCallStops(
        [&] { return inMove() ? 0 : 1; },
        [&](const filesystemtest::SystemCallStop& inStop) {
            if (inStop.returning)
                return;
            if (filesystemtest::IsRename(inStop) && filesystemtest::RenamedTo(inStop) == placedAs)
                placed = true;
            else if (placed && (inStop.number == SYS_unlink || inStop.number == SYS_unlinkat)
                     && ++removals == kFiles / 2)
                ::kill(inStop.process, SIGKILL);
        });
    return moved == -1;
}

// A move to another file system killed while it removes its source (half of its files gone), then run
// again: the copy it placed stays whole, what remained of the source never replaces it, and the run again
// (which finds no source to move) finishes the removal the killed one began.
TEST_P(MoveEntryPointsTest, AMoveKilledWhileItsSourceGoesKeepsItsCopyWhenRunAgain)
{
    const QString tree = here.file("tree");
    MakeFolderWithFiles(tree);
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString there = QFile::decodeName(inVolume.c_str());
        ASSERT_TRUE(MoveKilledWhileItsSourceGoes(tree, inVolume, [&] { return Move(tree, there); }))
            << "the move was not killed while it removed its source";
        EXPECT_FALSE(Move(tree, there)) << Said().toStdString();
        EXPECT_EQ(Names(there + "/tree").size(), kFiles);
        EXPECT_EQ(Names(there), QStringList{"tree"});
    });
    EXPECT_EQ(Names(here.path()), QStringList());
}

// A move killed while it removes its source, which holds a pipe (which a move leaves at the source) and a
// file that cannot be removed (immutable): the removal that the move run again, or the next copy into the
// folder, finishes keeps both, as the move itself would, brings them back under the source's name and
// names them. What came back is no source to move: a replacing move run again leaves the copy whole.
TEST_P(MoveEntryPointsTest, AFinishedRemovalKeepsAndBringsBackWhatTheMoveKeeps)
{
    if (!filetests::HasImmutableFlag(here.path()))
        GTEST_SKIP() << "no immutable flag here";
    const QString tree = here.file("tree");
    const Folder elsewhere;
    WriteFile(elsewhere.file("other"), "other");
    const struct {
        const char* name;
        std::function<void(const QString& inThere)> finish;
    } finishes[] = {
        {"the move run again", [&](const QString& inThere) { EXPECT_FALSE(Move(tree, inThere)); }},
        {"a replacing move run again",
         [&](const QString& inThere) {
             PMacFileLeftBehind told;
             GPathName newPath;
             EXPECT_THROW(GFileSystem::MoveFolder(QStringToGPathName(tree, false),
                                                  QStringToGPathName(inThere, false), newPath, true),
                          GException);
             lines.clear();
             for (const std::string& line : told.GetLines())
                 lines << QString::fromStdString(line);
         }},
        {"the next copy into its folder",
         [&](const QString&) {
             PMacFileLeftBehind told;
             GFileSystem::CopyFileToPath(QStringToGPathName(elsewhere.file("other"), false),
                                         QStringToGPathName(here.file("other"), false), false, false);
             lines.clear();
             for (const std::string& line : told.GetLines())
                 lines << QString::fromStdString(line);
             QFile::remove(here.file("other"));
         }},
    };
    for (const auto& finish : finishes) {
        SCOPED_TRACE(finish.name);
        MakeFolder(tree + "/locked");
        MakeFolderWithFiles(tree);
        WriteFile(tree + "/locked/keep.txt", "kept");
        ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/pipe").constData(), 0600), 0);
        filetests::ImmutableItem locked(tree + "/locked/keep.txt");
        travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
            const QString there = QFile::decodeName(inVolume.c_str());
            ASSERT_TRUE(MoveKilledWhileItsSourceGoes(tree, inVolume, [&] { return Move(tree, there); }));
            finish.finish(there);
            EXPECT_EQ(Names(there + "/tree").size(), kFiles + 1);
        });
        EXPECT_EQ(Names(here.path()), QStringList{"tree"});
        EXPECT_EQ(Names(tree), (QStringList{"locked", "pipe"}));
        EXPECT_EQ(ReadFile(tree + "/locked/keep.txt"), "kept");
        struct stat pipe {};
        EXPECT_TRUE(::lstat(QFile::encodeName(tree + "/pipe").constData(), &pipe) == 0
                    && S_ISFIFO(pipe.st_mode));
        for (const QString& item : {tree + "/locked/keep.txt", tree + "/pipe"})
            EXPECT_TRUE(Said().contains("Remained at the source of a move that was interrupted: " + item))
                << Said().toStdString();
        filetests::ClearImmutableFlags(here.path());
        for (const QString& name : Names(here.path()))
            std::filesystem::remove_all(QFile::encodeName(here.file(name)).toStdString());
    }
}

// A replacing rename between file systems killed while it removes its source, then run again: the run
// again (which finds no source) settles what the killed one left at the target too. The earlier target,
// which waited aside, goes where the copy stands; where that copy was taken away meanwhile, it comes back.
TEST(HandlerRenameKilledWhileItReplaces, TheRunAgainSettlesTheEarlierTarget)
{
    const struct {
        const char* name;
        bool copyTakenAway;
    } cases[] = {{"the copy stands", false}, {"the copy was taken away", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Folder here;
        const QString tree = here.file("tree");
        MakeFolderWithFiles(tree);
        travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
            const QString target = QFile::decodeName(inVolume.c_str()) + "/tree";
            MakeFolder(target);
            WriteFile(target + "/old.txt", "old");
            RecordingHandler handler;
            ASSERT_TRUE(
                MoveKilledWhileItsSourceGoes(tree, inVolume, [&] { return handler.rename(tree, target); }));
            if (c.copyTakenAway)
                std::filesystem::remove_all(inVolume + "/tree");
            EXPECT_FALSE(handler.rename(tree, target));
            EXPECT_EQ(Names(QFile::decodeName(inVolume.c_str())), QStringList{"tree"});
            EXPECT_EQ(Names(target).size(), c.copyTakenAway ? 1 : kFiles);
            EXPECT_EQ(ReadFile(target + "/old.txt"), c.copyTakenAway ? "old" : "");
        });
        EXPECT_EQ(Names(here.path()), QStringList());
    }
}

// Whether the stop is the entry into the rename that sets the source inSource aside (under a hidden name of
// its own beside it).
bool SetsAside(const filesystemtest::SystemCallStop& inStop, const QString& inSource)
{
    const QFileInfo source(inSource);
    const std::string aside = QFile::encodeName(source.path() + "/." + source.fileName() + ".").toStdString();
    return filesystemtest::IsRename(inStop)
           && filesystemtest::RenamedFrom(inStop) == QFile::encodeName(inSource).toStdString()
           && filesystemtest::RenamedTo(inStop).rfind(aside, 0) == 0;
}

// A move killed once its source took its hidden name, before the source was checked against its copy, with a
// save made into the source after it was copied: what finishes what the kill left (the move run again, the
// next copy into the source's folder) checks the source first, so the save is never lost. Unchecked, the
// source comes back whole with the save; the move run again may move it then.
TEST_P(MoveEntryPointsTest, ASourceKilledBeforeItsCheckKeepsASaveMadeMeanwhile)
{
    const QString tree = here.file("tree");
    WriteFile(here.file("other"), "other");
    const struct {
        const char* name;
        std::function<void(const QString& inThere)> finish;
    } finishes[] = {
        {"the move run again", [&](const QString& inThere) { Move(tree, inThere); }},
        {"a copy into the source's folder",
         [&](const QString&) {
             EXPECT_TRUE(RecordingHandler().copy(here.file("other"), here.file("copy")));
         }},
    };
    for (const auto& finish : finishes) {
        SCOPED_TRACE(finish.name);
        MakeFolderWithFiles(tree);
        travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
            const QString there = QFile::decodeName(inVolume.c_str());
            bool saved = false;
            bool killed = false;
            MoveTraced(tree, there, [&](const filesystemtest::SystemCallStop& inStop) {
                if (!saved && !inStop.returning && SetsAside(inStop, tree)) {
                    WriteFile(tree + "/report.txt", "saved meanwhile");
                    saved = true;
                } else if (saved && !killed && inStop.returning && filesystemtest::IsRename(inStop)) {
                    ::kill(inStop.process, SIGKILL);
                    killed = true;
                }
            });
            ASSERT_TRUE(killed);
            finish.finish(there);
            const QString kept = QFileInfo::exists(tree + "/report.txt") ? tree : there + "/tree";
            EXPECT_EQ(ReadFile(kept + "/report.txt"), "saved meanwhile");
            EXPECT_EQ(Names(kept).size(), kFiles + 1);
        });
        for (const QString& name : Names(here.path()))
            EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
        std::filesystem::remove_all(QFile::encodeName(tree).toStdString());
        QFile::remove(here.file("copy"));
    }
}

// A move killed while it copies leaves its half-made copy under a hidden name at the target: the next copy
// into that folder, of any name, takes it away.
TEST_P(MoveEntryPointsTest, WhatAMoveKilledWhileItCopiesLeftGoesWithTheNextCopyIntoItsFolder)
{
    const QString tree = here.file("tree");
    MakeFolderWithFiles(tree);
    WriteFile(here.file("other"), "other");
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString there = QFile::decodeName(inVolume.c_str());
        int writes = 0;
        const int moved = MoveTraced(tree, there, [&](const filesystemtest::SystemCallStop& inStop) {
            if (filesystemtest::WritesData(inStop) && !inStop.returning && ++writes == kFiles / 2)
                ::kill(inStop.process, SIGKILL);
        });
        ASSERT_EQ(moved, -1);
        ASSERT_EQ(Names(there).size(), 1);
        EXPECT_TRUE(RecordingHandler().copy(here.file("other"), there + "/other"));
        EXPECT_EQ(Names(there), QStringList{"other"});
    });
    EXPECT_EQ(Names(tree).size(), kFiles);
}

// A save into the source just before it takes its hidden name (the move held at that rename): a new file
// in a folder, a file of a folder edited in place, a file edited in place. The copy lacks it, so the move
// fails saying it "changed while it was moved", the source comes back under its name with the save, and
// nothing stands at the target.
TEST_P(MoveEntryPointsTest, ASaveJustBeforeTheSourceIsSetAsideKeepsTheSource)
{
    const QString tree = here.file("tree");
    MakeFolderWithFiles(tree);
    const QString doc = here.file("doc.txt");
    WriteFile(doc, "data");
    // Dated long ago, so that a save now shows in the modification time however coarse the clock.
    const struct timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const QString& file : {tree + "/file100", doc})
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), longAgo, 0), 0);
    const auto editInPlace = [](const QString& inFile) {
        std::fstream(QFile::encodeName(inFile).toStdString(), std::ios::in | std::ios::out | std::ios::binary)
            .write("DATA", 4);
    };
    const struct {
        const char* name;
        QString item;
        std::function<void()> save;
    } saves[] = {
        {"a new file in a folder", tree, [&] { WriteFile(tree + "/report.txt", "saved meanwhile"); }},
        {"a file of a folder edited in place", tree, [&] { editInPlace(tree + "/file100"); }},
        {"a file edited in place", doc, [&] { editInPlace(doc); }},
    };
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString there = QFile::decodeName(inVolume.c_str());
        for (const auto& save : saves) {
            SCOPED_TRACE(save.name);
            bool saved = false;
            const int moved = MoveTraced(save.item, there, [&](const filesystemtest::SystemCallStop& inStop) {
                if (!saved && !inStop.returning && SetsAside(inStop, save.item)) {
                    save.save();
                    saved = true;
                }
            });
            ASSERT_TRUE(saved);
            EXPECT_EQ(moved, 1);
            EXPECT_NE(SaidInChild().find("changed while it was moved"), std::string::npos) << SaidInChild();
            EXPECT_EQ(Names(there), QStringList());
        }
    });
    EXPECT_EQ(ReadFile(tree + "/report.txt"), "saved meanwhile");
    EXPECT_EQ(ReadFile(tree + "/file100"), "DATA");
    EXPECT_EQ(Names(tree).size(), kFiles + 1);
    EXPECT_EQ(ReadFile(doc), "DATA");
    EXPECT_EQ(Names(here.path()), (QStringList{"doc.txt", "tree"}));
}

// The same save where another item took the source's name while the source was aside: that item keeps
// the name, and the source stays visible beside it under a name of its own, which the failure names.
TEST_P(MoveEntryPointsTest, ASourceWhoseNameWasTakenWhileItWasAsideStaysBesideIt)
{
    const QString tree = here.file("tree");
    MakeFolderWithFiles(tree);
    travok::testing::RunOnSmallFileSystem(8 << 20, [&](const std::string& inVolume) {
        const QString there = QFile::decodeName(inVolume.c_str());
        bool saved = false;
        bool taken = false;
        const int moved = MoveTraced(tree, there, [&](const filesystemtest::SystemCallStop& inStop) {
            if (!saved && !inStop.returning && SetsAside(inStop, tree)) {
                WriteFile(tree + "/report.txt", "saved meanwhile");
                saved = true;
            } else if (saved && !taken && inStop.returning && filesystemtest::IsRename(inStop)) {
                MakeFolder(tree);
                WriteFile(tree + "/new", "new");
                taken = true;
            }
        });
        ASSERT_TRUE(taken);
        EXPECT_EQ(moved, 1);
        EXPECT_NE(SaidInChild().find("changed while it was moved"), std::string::npos) << SaidInChild();
        EXPECT_NE(SaidInChild().find(QFile::encodeName(here.file("tree (2)")).toStdString()),
                  std::string::npos)
            << SaidInChild();
        EXPECT_EQ(Names(there), QStringList());
    });
    EXPECT_EQ(Names(here.path()), (QStringList{"tree", "tree (2)"}));
    EXPECT_EQ(Names(tree), QStringList{"new"});
    EXPECT_EQ(ReadFile(here.file("tree (2)/report.txt")), "saved meanwhile");
    EXPECT_EQ(Names(here.file("tree (2)")).size(), kFiles + 1);
}

INSTANTIATE_TEST_SUITE_P(Moves, MoveEntryPointsTest,
                         ::testing::Values(MoveEntry{"FileSystemMove", MoveWithTheFileSystem},
                                           MoveEntry{"AppleFilesMove", MoveWithAppleFiles},
                                           MoveEntry{"HandlerRename", RenameEntryWithTheHandler}),
                         CaseName<MoveEntry>);

}  // namespace
