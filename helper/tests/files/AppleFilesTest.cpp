/*
 * Runs AppleFiles::copyFile and AppleFiles::move, and the MacFileHelpers path, URL, date, size and
 * limit functions, against real items in temporary folders. Each copy or move test builds a small
 * tree with the filetests helpers, then calls copyFile or move with a source path, a destination
 * folder and a destination name. It checks the returned bool, the error text filled in on failure,
 * and what the folders hold afterwards. Parameterised suites run one test body over a table of
 * sources and names, each case named through CaseName. Tests that need a second file system or an
 * immutable flag skip themselves when it is not available.
 */
#include "helper/files/AppleFiles.h"
#include "helper/files/MacFileHelpers.h"
#include "helper/tests/files/FileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <cerrno>

using filetests::CaseName;
using filetests::Folder;
using filetests::FolderOnOtherFileSystem;
using filetests::ImmutableItem;
using filetests::MakeFolder;
using filetests::Names;
using filetests::ReadFile;
using filetests::SetResourceFork;
using filetests::WriteFile;

// out/dst held only "old" before the copy and holds only ".sub" after it, so the target is
// replaced rather than merged, and dot-named entries are copied too.
TEST(AppleFiles, CopyingAFolderReplacesWhatTheTargetHeld)
{
    Folder folder;
    MakeFolder(folder.file("src/.sub"));
    WriteFile(folder.file("src/.sub/a"), "a");
    MakeFolder(folder.file("out/dst"));
    WriteFile(folder.file("out/dst/old"), "old");
    QString error;
    EXPECT_TRUE(AppleFiles::copyFile(folder.file("src"), folder.file("out"), "dst", error))
        << error.toStdString();
    EXPECT_EQ(Names(folder.file("out/dst")), QStringList({".sub"}));
    EXPECT_EQ(ReadFile(folder.file("out/dst/.sub/a")), "a");
}

// The tab and the U+FFFD character each become an underscore, so "co\tpy" plus U+FFFD lands as
// "co_py_". The copy is a link to the same target rather than a file holding "t".
TEST(AppleFiles, LinksAreCopiedAsLinksAndNamesCleaned)
{
    Folder folder;
    WriteFile(folder.file("target"), "t");
    ASSERT_TRUE(QFile::link(folder.file("target"), folder.file("link")));
    QString error;
    EXPECT_TRUE(
        AppleFiles::copyFile(folder.file("link"), folder.path(), QString("co\tpy") + QChar(0xFFFD), error));
    const QFileInfo copy(folder.file("co_py_"));
    EXPECT_TRUE(copy.isSymLink());
    EXPECT_EQ(copy.symLinkTarget(), folder.file("target"));
}

TEST(AppleFiles, FailuresBecomeTexts)
{
    Folder folder;
    QString error;
    EXPECT_FALSE(AppleFiles::move(folder.file("missing"), folder.path(), "x", error));
    EXPECT_FALSE(error.isEmpty());
    // The error is cleared so that the next check sees text written by copyFile, not the text move
    // left behind.
    error.clear();
    EXPECT_FALSE(AppleFiles::copyFile(folder.file("missing"), folder.path(), "y", error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(AppleFiles, MovingBetweenFileSystemsKeepsDataAndFork)
{
    Folder here;
    // A null pointer means no second file system was found, and the test skips.
    std::unique_ptr<Folder> there = FolderOnOtherFileSystem(here.path());
    if (!there)
        GTEST_SKIP() << "no second file system";
    WriteFile(here.file("f"), "data");
    // The fork is checked after the move only if it could be set here, as 20 bytes of 'r'.
    const bool forked = SetResourceFork(here.file("f"), 20);
    MakeFolder(here.file("d/sub"));
    WriteFile(here.file("d/sub/x"), "x");
    MakeFolder(there->file("taken"));
    QString error;
    EXPECT_TRUE(AppleFiles::move(here.file("f"), there->path(), "f2", error)) << error.toStdString();
    EXPECT_TRUE(AppleFiles::move(here.file("d"), there->path(), "d2", error)) << error.toStdString();
    EXPECT_EQ(ReadFile(there->file("f2")), "data");
    if (forked) {
        EXPECT_EQ(filetests::ResourceFork(there->file("f2")), QByteArray(20, 'r'));
    }
    EXPECT_EQ(ReadFile(there->file("d2/sub/x")), "x");
    // Both sources are gone from here, so a move between file systems removes the source once its
    // copy is made.
    EXPECT_TRUE(Names(here.path()).isEmpty());

    // A folder move never replaces an existing folder, on one file system or across two.
    MakeFolder(here.file("e"));
    // "taken" already exists there, so this move fails and "e" stays where it was.
    EXPECT_FALSE(AppleFiles::move(here.file("e"), there->path(), "taken", error));
    EXPECT_TRUE(QFileInfo(here.file("e")).isDir());
}

struct SelfCopy {
    const char* name;
    const char* source;
    const char* destinationName;
};

class AppleFilesSelfCopy : public ::testing::TestWithParam<SelfCopy> {};

// A copy onto the item itself would first clear or truncate the very item it copies.
TEST_P(AppleFilesSelfCopy, IsRefusedAndLeavesTheItemAsItWas)
{
    Folder folder;
    MakeFolder(folder.file("d/sub"));
    WriteFile(folder.file("d/sub/x"), "x");
    WriteFile(folder.file("f"), "data");
    // dlink and flink resolve to d and f, so copying d onto "dlink" or f onto "flink" targets the
    // source itself through a link.
    ASSERT_TRUE(QFile::link(folder.file("d"), folder.file("dlink")));
    ASSERT_TRUE(QFile::link(folder.file("f"), folder.file("flink")));
    QString error;
    EXPECT_FALSE(AppleFiles::copyFile(folder.file(GetParam().source), folder.path(),
                                      GetParam().destinationName, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadFile(folder.file("d/sub/x")), "x");
    EXPECT_EQ(ReadFile(folder.file("f")), "data");
    // Exactly these four names remain, so the refused copy left neither a partial target nor a
    // hidden leftover.
    EXPECT_EQ(Names(folder.path()), QStringList({"d", "dlink", "f", "flink"}));
}

INSTANTIATE_TEST_SUITE_P(Items, AppleFilesSelfCopy,
                         ::testing::Values(SelfCopy{"FolderOntoItself", "d", "d"},
                                           SelfCopy{"FolderOntoALinkToIt", "d", "dlink"},
                                           SelfCopy{"FileOntoItself", "f", "f"},
                                           SelfCopy{"FileOntoALinkToIt", "f", "flink"}),
                         CaseName<SelfCopy>);

struct CopyOutsideTheFolder {
    const char* name;
    const char* source;
    const char* destinationFolder;
    const char* destinationName;
};

// gtest calls this overload when it prints a case, so a failure shows only the case name.
void PrintTo(const CopyOutsideTheFolder& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class AppleFilesCopyThatWouldReplaceTheSource : public ::testing::TestWithParam<CopyOutsideTheFolder> {};

// A copy over a folder that holds the source, or under a name that leads out of the destination
// folder, would remove the source or what stands beside it: refused, and nothing changes.
TEST_P(AppleFilesCopyThatWouldReplaceTheSource, IsRefusedAndChangesNothing)
{
    Folder folder;
    MakeFolder(folder.file("top/mid/src"));
    WriteFile(folder.file("top/mid/src/f"), "f");
    WriteFile(folder.file("top/mid/g"), "g");
    MakeFolder(folder.file("top/d"));
    WriteFile(folder.file("top/d/keep"), "keep");
    WriteFile(folder.file("top/precious"), "p");
    // Joins the names in five folders level by level. Comparing the listing before and after
    // catches an entry added or removed anywhere in the tree.
    const auto listing = [&] {
        return (Names(folder.path()) + Names(folder.file("top")) + Names(folder.file("top/mid"))
                + Names(folder.file("top/mid/src")) + Names(folder.file("top/d")))
            .join(' ')
            .toStdString();
    };
    const std::string before = listing();
    QString error;
    EXPECT_FALSE(AppleFiles::copyFile(folder.file(GetParam().source),
                                      folder.file(GetParam().destinationFolder), GetParam().destinationName,
                                      error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(listing(), before) << error.toStdString();
    EXPECT_EQ(ReadFile(folder.file("top/mid/src/f")), "f");
    EXPECT_EQ(ReadFile(folder.file("top/precious")), "p");
}

// For example, FolderOntoItsParent copies top/mid/src into top as "mid", which is top/mid, the
// folder that holds the source. NameWithASlash, "mid/../d", would lead from top to top/d.
INSTANTIATE_TEST_SUITE_P(
    Targets, AppleFilesCopyThatWouldReplaceTheSource,
    ::testing::Values(CopyOutsideTheFolder{"FolderOntoItsParent", "top/mid/src", "top", "mid"},
                      CopyOutsideTheFolder{"FolderOntoItsGrandparent", "top/mid/src", ".", "top"},
                      CopyOutsideTheFolder{"FileOntoItsFolder", "top/mid/g", "top", "mid"},
                      CopyOutsideTheFolder{"FileOntoItsGrandparent", "top/mid/g", ".", "top"},
                      CopyOutsideTheFolder{"NameOfTwoDots", "top/mid/src", "top/d", ".."},
                      CopyOutsideTheFolder{"NameOfADot", "top/mid/src", "top/d", "."},
                      CopyOutsideTheFolder{"EmptyName", "top/mid/src", "top/d", ""},
                      CopyOutsideTheFolder{"NameWithASlash", "top/mid/src", "top", "mid/../d"}),
    CaseName<CopyOutsideTheFolder>);

struct TakenMoveTarget {
    const char* name;
    bool immutableSource;
};

class AppleFilesMoveOntoATakenName : public ::testing::TestWithParam<TakenMoveTarget> {};

// Between file systems as on one: a move never replaces, so a source that cannot be deleted afterwards
// never costs the file that stood at the target.
TEST_P(AppleFilesMoveOntoATakenName, IsRefusedAndKeepsBothFiles)
{
    Folder here;
    std::unique_ptr<Folder> there = FolderOnOtherFileSystem(here.path());
    if (!there)
        GTEST_SKIP() << "no second file system";
    WriteFile(here.file("f"), "new");
    WriteFile(there->file("f"), "old");
    std::unique_ptr<ImmutableItem> locked;
    // isSet false means the flag could not be set on this file system; the test then skips rather
    // than repeat the deletable case.
    if (GetParam().immutableSource) {
        locked = std::make_unique<ImmutableItem>(here.file("f"));
        if (!locked->isSet())
            GTEST_SKIP() << "the temporary folder's file system has no immutable flag";
    }
    QString error;
    EXPECT_FALSE(AppleFiles::move(here.file("f"), there->path(), "f", error));
    // The refusal names the full path of the item already at the target.
    EXPECT_TRUE(error.contains(there->file("f") + " is there already")) << error.toStdString();
    EXPECT_EQ(ReadFile(here.file("f")), "new");
    EXPECT_EQ(ReadFile(there->file("f")), "old");
    EXPECT_EQ(Names(there->path()), QStringList({"f"}));
}

INSTANTIATE_TEST_SUITE_P(Sources, AppleFilesMoveOntoATakenName,
                         ::testing::Values(TakenMoveTarget{"DeletableSource", false},
                                           TakenMoveTarget{"ImmutableSource", true}),
                         CaseName<TakenMoveTarget>);

// On one file system too, the refusal names the item that stands at the target.
TEST(AppleFilesMove, OntoAnExistingItemSaysSo)
{
    Folder folder;
    WriteFile(folder.file("x"), "1");
    WriteFile(folder.file("y"), "2");
    QString error;
    EXPECT_FALSE(AppleFiles::move(folder.file("x"), folder.path(), "y", error));
    // The whole message: the source, then the item at the target, then the rule that a move never
    // replaces.
    EXPECT_EQ(error, "Cannot move " + folder.file("x") + ": " + folder.file("y")
                         + " is there already, and a move never replaces it.");
    EXPECT_EQ(ReadFile(folder.file("x")), "1");
    EXPECT_EQ(ReadFile(folder.file("y")), "2");
}

TEST(MacFileHelpers, PathsUrlsAndDates)
{
    Folder folder;
    MakeFolder(folder.file("a"));
    // A missing path is walked up to its nearest existing ancestor; a path whose top level does
    // not exist gives an empty string.
    EXPECT_EQ(NearestExistingPath(folder.file("a/b/c")), folder.file("a"));
    EXPECT_EQ(NearestExistingPath(folder.file("a")), folder.file("a"));
    EXPECT_EQ(NearestExistingPath("/travok-no-such-top/x"), QString());

    const struct {
        QString url;
        QString path;
    } urls[] = {
        {"file:///tmp/a b/caf\u00e9.txt", "/tmp/a b/caf\u00e9.txt"},
        {"file:///tmp/a%20b", "/tmp/a b"},
        {"http://example.com/x", ""},
        {"", ""},
    };
    // Percent escapes such as %20 are decoded and non-ASCII letters kept. A URL of another scheme,
    // and an empty text, give an empty path.
    for (const auto& u : urls)
        EXPECT_EQ(FileURLTextToPath(u.url), u.path) << u.url.toStdString();

    const GDateTime utc = QDateTimeToGDateTime(QDateTime(QDate(2020, 2, 29), QTime(23, 58, 7), Qt::UTC));
    // The arguments run day, month, year, hour, minute, second, then a flag that is true only for
    // UTC. 29 February 2020 checks that a leap day passes through.
    EXPECT_EQ(utc, GDateTime(29, 2, 2020, 23, 58, 7, true));
    // Any other offset: the fields as they read, taken as this machine's local time.
    const GDateTime shifted =
        QDateTimeToGDateTime(QDateTime(QDate(2020, 3, 1), QTime(1, 0, 0), QTimeZone(3600)));
    // The offset of +3600 seconds is not applied: 01:00:00 stays 01:00:00 rather than becoming
    // 00:00:00 UTC, and the flag is false.
    EXPECT_EQ(shifted, GDateTime(1, 3, 2020, 1, 0, 0, false));
}

TEST(MacFileHelpers, SizesPackagesAndTheFileLimit)
{
    Folder folder;
    WriteFile(folder.file("f"), QByteArray(9, 'f'));
    MakeFolder(folder.file("Tool.app"));
    // A missing path and a folder both count as size 0.
    EXPECT_EQ(FileSizeWithResourceFork(folder.file("missing")), 0);
    EXPECT_EQ(FileSizeWithResourceFork(folder.path()), 0);
    EXPECT_EQ(FileSizeWithResourceFork(folder.file("f")), 9);
    if (SetResourceFork(folder.file("f"), 3)) {
        // The size adds both forks: 9 data bytes plus 3 fork bytes give 12.
        EXPECT_EQ(FileSizeWithResourceFork(folder.file("f")), 12);
    }
    // A folder named with ".app" counts as a package; a plain folder and a file do not.
    EXPECT_TRUE(IsPackage(folder.file("Tool.app")));
    EXPECT_FALSE(IsPackage(folder.path()));
    EXPECT_FALSE(IsPackage(folder.file("f")));

    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // Raising the soft limit to the hard limit returns 0 and takes effect, as the getrlimit call
    // that follows confirms.
    EXPECT_EQ(SetOpenFileLimit(limit.rlim_max), 0);
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
    // A limit above the hard limit is refused with EPERM, which the test expects to get as a plain
    // return value.
    EXPECT_EQ(SetOpenFileLimit(RLIM_INFINITY), EPERM);
}
