/*
 * Checks the handler's read-only queries and small helpers on trees made in a temporary folder.
 * The queries covered are size texts at unit boundaries, sizes that count resource forks through
 * links, walks that end link cycles, listings and counts, and searches by name and depth. The
 * helpers covered are numbered unique names, path normalizing, reading a file, suffixes, companion
 * sizes, making items writable and free space. Most tests build a few files, make a
 * RecordingHandler and compare its answers row by row against a small table.
 */
#include "helper/tests/files/FileTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <ostream>

using filetests::Folder;
using filetests::MakeFolder;
using filetests::RecordingHandler;
using filetests::SetResourceFork;
using filetests::WriteFile;

namespace {

struct SizeText {
    const char* name;
    qint64 bytes;
    const char* text;
};

// Parameters show as their case names.
void PrintTo(const SizeText& inCase, std::ostream* outStream)
{
    *outStream << inCase.name;
}

class FileHandlerSizeText : public ::testing::TestWithParam<SizeText> {};

constexpr qint64 kKB = 1024;
constexpr qint64 kMB = kKB * kKB;
constexpr qint64 kGB = kMB * kKB;
constexpr qint64 kTB = kGB * kKB;

TEST_P(FileHandlerSizeText, AtUnitBoundaries)
{
    RecordingHandler handler;
    EXPECT_EQ(handler.formatSize(GetParam().bytes), GetParam().text);
}

// Worked boundary: 1999·1024 + 512 bytes is 1999.5 KB, which rounds to 2000 and so moves to the
// next unit as 1.95 MB (2000/1024). One byte less stays at 1999 KB. Likewise 1000·1024 − 1 rounds
// to "1000 KB".
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FileHandlerSizeText,
    ::testing::Values(
        SizeText{"Zero", 0, "0 bytes"}, SizeText{"LastInBytes", 1999, "1999 bytes"},
        SizeText{"FirstInKB", 2000, "1.95 KB"}, SizeText{"ThreeDigitsKB", 999 * kKB, "999 KB"},
        SizeText{"JustBelow1000KB", 1000 * kKB - 1, "1000 KB"},
        SizeText{"Exactly1000KB", 1000 * kKB, "1000 KB"}, SizeText{"OneMiBInKB", kMB, "1024 KB"},
        SizeText{"FifteenHundredKB", 1500 * kKB, "1500 KB"},
        SizeText{"LastInKB", 1999 * kKB + kKB / 2 - 1, "1999 KB"},
        SizeText{"FirstInMB", 1999 * kKB + kKB / 2, "1.95 MB"}, SizeText{"TwoMB", 2 * kMB, "2 MB"},
        SizeText{"LastInMB", 1999 * kMB + kMB / 2 - 1, "1999 MB"},
        SizeText{"FirstInGB", 1999 * kMB + kMB / 2, "1.95 GB"},
        SizeText{"FirstInTB", 1999 * kGB + kGB / 2, "1.95 TB"}, SizeText{"LargeTB", 1500 * kTB, "1500 TB"},
        SizeText{"BeyondTB", 3000 * kTB, "3000 TB"}),
    [](const ::testing::TestParamInfo<SizeText>& inInfo) { return std::string(inInfo.param.name); });

TEST(FileHandlerQueries, SizesCountResourceForksAndHiddenFiles)
{
    Folder folder;
    MakeFolder(folder.file("job"));
    MakeFolder(folder.file("empty"));
    MakeFolder(folder.file("linked"));
    WriteFile(folder.file("job/data.bin"), QByteArray(10, 'd'));
    // A link to a file counts the file, its fork too.
    ASSERT_TRUE(QFile::link(folder.file("job/data.bin"), folder.file("linked/data.bin")));
    WriteFile(folder.file("job/.hidden"), QByteArray(4, 'h'));
    WriteFile(folder.file("plain.txt"), QByteArray(7, 'p'));
    // Without a settable fork the expected sizes below would be wrong, so the test is skipped
    // instead.
    if (!SetResourceFork(folder.file("job/data.bin"), 300))
        GTEST_SKIP() << "no user extended attributes here";
    RecordingHandler handler;
    // job is 10 + 300 fork + 4 from .hidden = 314. linked reaches data.bin through its link and
    // gets 310. A missing path counts 0.
    const struct {
        const char* path;
        qint64 size;
    } cases[] = {
        {"job/data.bin", 310}, {"job", 314}, {"linked", 310}, {"plain.txt", 7}, {"empty", 0}, {"missing", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handler.sizeWithResourceFork(folder.file(c.path), false), c.size) << c.path;
}

TEST(FileHandlerQueries, LinkCyclesEndAndLinksWithoutCyclesCount)
{
    Folder folder;
    MakeFolder(folder.file("top/shared"));
    WriteFile(folder.file("top/shared/f.txt"), QByteArray(5, 'x'));
    // Two links to one folder are no cycle: its file counts through each.
    ASSERT_TRUE(QFile::link(folder.file("top/shared"), folder.file("top/again")));
    // A link back to the top would loop for ever.
    ASSERT_TRUE(QFile::link(folder.file("top"), folder.file("top/shared/up")));
    RecordingHandler handler;
    // f.txt counts once through shared and once through again: 5 + 5 = 10 bytes and 2 files. The
    // link up back to top is not followed again.
    EXPECT_EQ(handler.sizeWithResourceFork(folder.file("top")), 10);
    EXPECT_EQ(handler.countFiles(folder.file("top")), 2);
    // The pattern matches regardless of case, finding both f.txt paths.
    EXPECT_EQ(handler.findAllMatching(folder.file("top"), "*.TXT").size(), 2);
    EXPECT_EQ(handler.findByName(folder.file("top"), "missing"), QString());
    EXPECT_FALSE(handler.findFile(folder.file("top"), "f.txt", 0).isEmpty());
    EXPECT_EQ(handler.findFile(folder.file("top"), "missing", 0), QString());
    // up is listed under both folders, but its target is not walked a second time.
    QStringList entries = handler.listEntries(folder.file("top"), true, true, true);
    entries.sort();
    EXPECT_EQ(entries,
              QStringList({"again", "again/f.txt", "again/up", "shared", "shared/f.txt", "shared/up"}));
}

TEST(FileHandlerQueries, ListingsAndCounts)
{
    Folder folder;
    MakeFolder(folder.file("a/b"));
    WriteFile(folder.file("a/b/c.txt"), "c");
    WriteFile(folder.file("a/.hidden"), "h");
    RecordingHandler handler;
    // The first call lists the folder and the file as relative paths without .hidden. The second
    // gives only the file, as a full path.
    EXPECT_EQ(handler.listEntries(folder.file("a"), true, true, true), QStringList({"b", "b/c.txt"}));
    EXPECT_EQ(handler.listEntries(folder.file("a"), true, false, false),
              QStringList({folder.file("a/b/c.txt")}));
    // Listing a file itself gives its own name.
    EXPECT_EQ(handler.listEntries(folder.file("a/b/c.txt"), true, false, true), QStringList({"c.txt"}));
    EXPECT_EQ(handler.countItems(folder.file("a")), 3);
    // A missing path still counts as one item, while countTopEntries gives 0 for it.
    EXPECT_EQ(handler.countItems(folder.file("missing")), 1);
    EXPECT_EQ(handler.countFiles(folder.file("a")), 1);
    // Only b counts at the top, since .hidden is left out.
    EXPECT_EQ(handler.countTopEntries(folder.file("a")), 1);
    EXPECT_EQ(handler.countTopEntries(folder.file("missing")), 0);
    EXPECT_TRUE(handler.hasNoLockedFiles(folder.file("a")));
}

TEST(FileHandlerQueries, SearchesByNameAndDepth)
{
    Folder folder;
    MakeFolder(folder.file("one/two/three"));
    MakeFolder(folder.file("Tool.app/Contents"));
    WriteFile(folder.file("one/two/three/deep.txt"), "d");
    WriteFile(folder.file("Tool.app/Contents/inside.txt"), "i");
    RecordingHandler handler;
    EXPECT_EQ(handler.findByName(folder.path(), "three"), folder.file("one/two/three"));
    // The search does not look inside the .app bundle, so inside.txt is not found there; the same
    // holds for findFile below.
    EXPECT_EQ(handler.findByName(folder.path(), "inside.txt"), QString());
    // The pattern matches "deep.txt" despite the upper case.
    EXPECT_EQ(handler.findFirstMatching(folder.path(), "DEEP.*"), folder.file("one/two/three/deep.txt"));
    const struct {
        int maxDepth;
        bool found;
    } depths[] = {{0, true}, {1, false}, {2, false}, {3, true}};
    for (const auto& d : depths)
        EXPECT_EQ(!handler.findFile(folder.path(), "deep.txt", d.maxDepth).isEmpty(), d.found) << d.maxDepth;
    EXPECT_EQ(handler.findFile(folder.path(), "inside.txt", 0), QString());
}

TEST(FileHandlerQueries, UniqueNumberedNames)
{
    Folder folder;
    WriteFile(folder.file("report 2.pdf"), "x");
    WriteFile(folder.file("taken_02"), "x");
    RecordingHandler handler;
    const struct {
        const char* path;
        const char* separator;
        int width;
        const char* name;
    } cases[] = {
        {"report.pdf", " ", 0, "report 3.pdf"}, {"other.pdf", " ", 0, "other 2.pdf"},
        {"a.tar.gz", " ", 0, "a.tar 2.gz"},     {"report.pdf", "_", 3, "report_002.pdf"},
        {"taken", "_", 2, "taken_03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handler.uniqueNumberedName(folder.file(c.path), c.separator, c.width), c.name) << c.path;
}

TEST(FileHandlerQueries, PathTexts)
{
    RecordingHandler handler;
    const struct {
        const char* text;
        bool leading;
        bool trailing;
        bool forward;
        const char* result;
    } cases[] = {
        {"/a/b/", true, true, false, "a/b"},  {"\\a\\b\\", true, true, true, "a/b"},
        {"/\\/a", true, false, false, "/a"},  {"//a//", false, true, false, "//a"},
        {"\\a\\", false, false, true, "/a/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handler.normalizePath(c.text, c.leading, c.trailing, c.forward), c.result) << c.text;
}

TEST(FileHandlerQueries, ReadSuffixCompanionAndWritable)
{
    Folder folder;
    WriteFile(folder.file("a.txt"), "abc");
    WriteFile(folder.file("._a.txt"), "12345");
    ASSERT_TRUE(QFile::link(folder.file("a.txt"), folder.file("link")));
    // a.txt is left readable by others only, so makeWritable has a write bit to add.
    ASSERT_TRUE(QFile::setPermissions(folder.file("a.txt"), QFileDevice::ReadOther));
    RecordingHandler handler;
    bool ok = false;
    EXPECT_EQ(handler.readFile(folder.file("a.txt"), ok), "abc");
    EXPECT_TRUE(ok);
    // A missing file gives an empty array, ok false and exactly one error line.
    EXPECT_EQ(handler.readFile(folder.file("none"), ok), QByteArray());
    EXPECT_FALSE(ok);
    EXPECT_EQ(handler.messages(-2).size(), 1);
    // The link's own name has no suffix, so "txt" shows that suffixOf follows the link to a.txt.
    EXPECT_EQ(handler.suffixOf(folder.file("link")), "txt");
    // The companion of a.txt is ._a.txt, 5 bytes long. A ._ file has no companion of its own and
    // gives 0.
    EXPECT_EQ(handler.companionSize(folder.file("a.txt")), 5);
    EXPECT_EQ(handler.companionSize(folder.file("._a.txt")), 0);
    EXPECT_TRUE(handler.makeWritable(folder.path()));
    EXPECT_TRUE(QFileInfo(folder.file("a.txt")).permissions() & QFileDevice::WriteUser);
    EXPECT_FALSE(handler.makeWritable(folder.file("none")));
    EXPECT_GT(handler.freeSpace(folder.path()), 0);
}

}  // namespace
