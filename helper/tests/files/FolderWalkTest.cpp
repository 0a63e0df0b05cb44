#include "base/HiddenSiblings.h"
#include "helper/files/FolderWalk.h"
#include "helper/tests/files/FileBeyondPathLimit.h"
#include "helper/tests/files/FileTestSupport.h"
#include "testing/UnprivilegedUser.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using filetests::Folder;
using filetests::MakeFolder;
using filetests::RecordingHandler;
using filetests::WriteFile;
using Velmora::FolderEntry;
using Velmora::FolderWalk;

namespace {

void Link(const QString& inTarget, const QString& inLink)
{
    ASSERT_EQ(::symlink(QFile::encodeName(inTarget).constData(), QFile::encodeName(inLink).constData()), 0);
}

// Links back to a folder on the way (the start, a folder between, one above the start or "/") are
// not entered, so that no walk climbs out of its start; a link to a folder beside it is.
TEST(FolderWalk, NeverClimbsOutOfItsStart)
{
    Folder folder;
    const QString tree = folder.file("tree");
    MakeFolder(tree + "/inner");
    MakeFolder(folder.file("beside"));
    WriteFile(tree + "/a.txt", "a");
    WriteFile(folder.file("beside/b.txt"), "b");
    WriteFile(folder.file("outside.txt"), "o");
    Link("..", tree + "/up");
    Link("/", tree + "/root");
    Link(".", tree + "/self");
    Link("..", tree + "/inner/back");
    Link("../beside", tree + "/beside");

    FolderWalk walk(tree, FolderWalk::Listing::kComplete, FolderWalk::Start::kBelowPath);
    QStringList visited, refused;
    FolderEntry entry;
    while (walk.next(entry)) {
        visited << entry.path().mid(tree.size() + 1);
        if (entry.isDir() && !walk.enter(entry))
            refused << entry.path().mid(tree.size() + 1);
    }
    EXPECT_TRUE(walk.failure().isEmpty()) << walk.failure().toStdString();
    visited.sort();
    refused.sort();
    EXPECT_EQ(visited,
              QStringList({"a.txt", "beside", "beside/b.txt", "inner", "inner/back", "root", "self", "up"}));
    EXPECT_EQ(refused, QStringList({"inner/back", "root", "self", "up"}));

    RecordingHandler handler;
    EXPECT_EQ(handler.sizeWithResourceFork(tree), 2) << "the size counted what lies outside";
}

// The project's own hidden items (copies under way of the helper's file services and of the file
// layer, items waiting aside for their replacement, the job manager's staging folders) are no user
// items: sizes and uploads leave them out; a complete listing still has them.
TEST(FolderWalk, TheProjectsOwnHiddenItemsAreNoUserItems)
{
    Folder folder;
    const QString tree = folder.file("tree");
    MakeFolder(tree + "/.~upload-1234");
    MakeFolder(tree + "/.~download-5678");
    WriteFile(tree + "/.hidden", "h");
    WriteFile(tree + "/.~#~report.pdf", "half a copy");
    WriteFile(tree + "/" + QString::fromStdString(travok::hidden::PartName("report.pdf", "copying", 0, 4242)),
              "half a copy of the file layer");
    WriteFile(tree + "/" + QString::fromStdString(travok::hidden::PartName("notes.txt", "replaced", 1, 4242)),
              "an item waiting aside");
    WriteFile(tree + "/.~upload-1234/4711.pdf", "an upload");
    WriteFile(tree + "/.~download-5678/4711", "a download");
    std::vector<FolderEntry> entries;
    QString failure;
    ASSERT_TRUE(FolderWalk::list(QFile::encodeName(tree), FolderWalk::Listing::kUserItems, entries, failure));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path(), tree + "/.hidden");
    ASSERT_TRUE(FolderWalk::list(QFile::encodeName(tree), FolderWalk::Listing::kComplete, entries, failure));
    EXPECT_EQ(entries.size(), 6u);

    RecordingHandler handler;
    EXPECT_EQ(handler.sizeWithResourceFork(tree), 1);
}

// What a walk gives of each entry: its path and kinds, and with sizes its data and fork sizes.
QStringList Walked(const QString& inTree, FolderWalk::Detail inDetail)
{
    FolderWalk walk(inTree, FolderWalk::Listing::kComplete, FolderWalk::Start::kBelowPath, inDetail);
    QStringList walked;
    FolderEntry entry;
    while (walk.next(entry)) {
        QString line = entry.path().mid(inTree.size() + 1);
        for (const bool kind : {entry.isFile(), entry.isDir(), entry.isRealFolder(), entry.isLink(),
                                entry.isSpecial(), entry.leadsSomewhere})
            line += kind ? " 1" : " 0";
        if (inDetail == FolderWalk::Detail::kSizes && entry.isFile())
            line += QStringLiteral(" %1+%2").arg(entry.target.st_size).arg(entry.forkSize);
        walked << line;
        if (entry.isRealFolder())
            walk.enter(entry);
    }
    walked.sort();
    return walked;
}

// A walk that needs the kinds alone takes them from the listing where it tells them, and examines
// only links: every entry is of the kind that a walk that examines each one finds.
TEST(FolderWalk, KindsFromTheListingAreThoseOfTheExaminedEntries)
{
    Folder folder;
    const QString tree = folder.file("tree");
    MakeFolder(tree + "/sub");
    WriteFile(tree + "/a.txt", "aa");
    WriteFile(tree + "/sub/.hidden", "h");
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree + "/pipe").constData(), 0600), 0);
    Link(tree + "/a.txt", tree + "/sub/to-file");
    Link(tree + "/sub", tree + "/to-folder");
    Link(tree + "/pipe", tree + "/to-pipe");
    Link(tree + "/nowhere", tree + "/dangling");
    const bool forks = filetests::SetResourceFork(tree + "/a.txt", 30);

    const QStringList examined = Walked(tree, FolderWalk::Detail::kStatus);
    EXPECT_EQ(examined.size(), 8);
    EXPECT_EQ(Walked(tree, FolderWalk::Detail::kKind), examined);
    if (!forks)
        GTEST_SKIP() << "no user extended attributes here";
    const QStringList sized = Walked(tree, FolderWalk::Detail::kSizes);
    EXPECT_TRUE(sized.contains("a.txt 1 0 0 0 0 1 2+30")) << sized.join('\n').toStdString();
    EXPECT_TRUE(sized.contains("sub/to-file 1 0 0 1 0 1 2+30")) << sized.join('\n').toStdString();
}

// The listing of the folder that holds the entry, as the unprivileged user: its failure text, or
// "listed" when it passed.
std::string ListingFailure(const std::string& inEntry)
{
    const QByteArray folder = QByteArray::fromStdString(inEntry.substr(0, inEntry.rfind('/')));
    std::string report;
    travok::testing::RunAsUnprivilegedUser(
        [&](travok::testing::ChildProcess::Side& ioChild) {
            std::vector<FolderEntry> entries;
            QString failure;
            ioChild.Report(FolderWalk::list(folder, FolderWalk::Listing::kComplete, entries, failure)
                               ? "listed"
                               : failure.toStdString());
            return 0;
        },
        &report);
    return report;
}

std::string HandedOver(const QString& inPath)
{
    const std::string path = QFile::encodeName(inPath).toStdString();
    travok::testing::HandOverToUnprivilegedUser(path);
    return path;
}

// An entry that is there but cannot be examined is not gone: the listing fails naming it. So for the
// entries of a folder its user may read but not search (what "chmod -R 644" leaves) ...
TEST(FolderWalk, AnEntryInAFolderWithoutSearchPermissionFailsTheListing)
{
    Folder folder;
    MakeFolder(folder.file("sub"));
    WriteFile(folder.file("sub/b.txt"), "b");
    HandedOver(folder.path());
    HandedOver(folder.file("sub/b.txt"));
    const std::string sub = HandedOver(folder.file("sub"));
    ASSERT_EQ(::chmod(sub.c_str(), 0400), 0);
    const std::string failure = ListingFailure(sub + "/b.txt");
    ::chmod(sub.c_str(), 0755);
    EXPECT_EQ(failure, "Can't examine " + sub + "/b.txt (Permission denied)");
}

// ... and for an entry whose path goes beyond the system's limit.
TEST(FolderWalk, AnEntryBeyondThePathLimitFailsTheListing)
{
    Folder folder;
    HandedOver(folder.path());
    const filetests::FileBeyondPathLimit file(HandedOver(folder.path()));
    EXPECT_EQ(ListingFailure(file.Path()), "Can't examine " + file.Path() + " (File name too long)");
}

}  // namespace
