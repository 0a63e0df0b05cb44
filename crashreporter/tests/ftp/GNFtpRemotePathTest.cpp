/*
 * Checks the remote path helpers through a table. Apply sends each row to one free function,
 * chosen by the row's operation, with the row's path and base, and compares the text of the result
 * with the expected string. The rows fix the rules for resolving against a base folder, joining,
 * normalizing to an absolute slash-separated form, and taking the parent, the final name or a
 * relative path. Further tests cover joining an item's folder with its name, and the QByteArray
 * helpers that turn backslashes into slashes and reduce names to printable ASCII.
 */
#include "FtpTestSupport.h"
#include "crashreporter/ftp/GNFtpItem.h"
#include "crashreporter/ftp/GNFtpRemotePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ftptest::Text;

struct PathCase {
    const char* name;
    const char* operation;
    const char* path;
    const char* base;  // or the keepSlash flag ("1") for the parent folder
    const char* expected;
};

// JoinRemotePath takes the base first. For "parent", the base field is read as the keepSlash flag,
// so any value other than "1" means false. An unknown operation returns a text that matches no
// expected value, so a misspelled operation fails its row.
std::string Apply(const PathCase& inCase)
{
    const std::string operation = inCase.operation;
    const GBuffer path(inCase.path);
    const GBuffer base(inCase.base);
    if (operation == "resolve")
        return Text(ResolveRemotePath(path, base));
    if (operation == "join")
        return Text(JoinRemotePath(base, path));
    if (operation == "normalize") {
        GBuffer normal = path;
        NormalizeRemotePath(normal);
        return Text(normal);
    }
    if (operation == "parent")
        return Text(RemoteParentFolder(path, std::string(inCase.base) == "1"));
    if (operation == "name")
        return Text(RemoteFileName(path));
    if (operation == "relative")
        return Text(MakeRelativeRemotePath(path, base));
    return "unknown operation";
}

class RemotePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RemotePaths, GiveTheExpectedPath)
{
    EXPECT_EQ(Apply(GetParam()), GetParam().expected);
}

// Steps above the root stop at "/", and normalizing always yields a leading slash, so "" becomes
// "/". A bare name and "/" have an empty parent. "/a//" has an empty name. The base is removed as
// a byte prefix, so "/a/bc/d" against "/a/b" gives "c/d".
const PathCase kPathCases[] = {
    {"ResolveParentStep", "resolve", "../x", "/a/b", "/a/x"},
    {"ResolveAgainstNoBase", "resolve", "x", "", "/x"},
    {"ResolveAbsoluteWithDots", "resolve", "/y/./z/", "/a", "/y/z"},
    {"ResolveAboveTheRoot", "resolve", "../../..", "/a", "/"},
    {"JoinBaseWithSlash", "join", "b", "/a/", "/a/b"},
    {"JoinEmptyPath", "join", "", "/a", "/a"},
    {"JoinEmptyBase", "join", "b", "", "b"},
    {"JoinAbsolutePath", "join", "/c", "/a", "/c"},
    {"NormalizeEmpty", "normalize", "", "", "/"},
    {"NormalizeDot", "normalize", ".", "", "/"},
    {"NormalizeDotDot", "normalize", "..", "", "/"},
    {"NormalizeDoubledSlashes", "normalize", "//a//b/", "", "/a/b"},
    {"NormalizeRelative", "normalize", "a/./b/../c", "", "/a/c"},
    {"ParentOfFile", "parent", "/a/b", "0", "/a"},
    {"ParentKeepsSlash", "parent", "/a/b", "1", "/a/"},
    {"ParentIgnoresTrailingSlash", "parent", "/a/b/", "0", "/a"},
    {"ParentOfTopIsRoot", "parent", "/a", "1", "/"},
    {"ParentOfBareName", "parent", "a", "0", ""},
    {"ParentOfRoot", "parent", "/", "0", ""},
    {"NameOfFile", "name", "/a/b", "", "b"},
    {"NameIgnoresOneTrailingSlash", "name", "/a/b/", "", "b"},
    {"NameAfterTwoTrailingSlashes", "name", "/a//", "", ""},
    {"NameOfBareName", "name", "b", "", "b"},
    {"RelativeSibling", "relative", "/a/b/c", "/a/x", "../b/c"},
    {"RelativeSame", "relative", "/a/b", "/a/b", ""},
    {"RelativeOfRelative", "relative", "b/c", "/a", "b/c"},
    {"RelativeBytePrefix", "relative", "/a/bc/d", "/a/b", "c/d"},
};

INSTANTIATE_TEST_SUITE_P(Table, RemotePaths, ::testing::ValuesIn(kPathCases),
                         [](const ::testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

// With no folder, the path is the name alone. A folder's trailing slash is not doubled, so "/f/"
// and "/f" both give "/f/n".
TEST(RemoteItemPath, JoinsFolderAndName)
{
    GNFtpItem item;
    item.mName = "n";
    EXPECT_EQ(Text(RemoteItemPath(item)), "n");
    item.mFolder = "/f/";
    EXPECT_EQ(Text(RemoteItemPath(item)), "/f/n");
    item.mFolder = "/f";
    EXPECT_EQ(Text(RemoteItemPath(item)), "/f/n");
}

TEST(RemotePathsQt, TidyParentAndName)
{
    EXPECT_EQ(TidyRemotePathQt("\\a\\b\\", true, true, true), QByteArray("a/b"));
    EXPECT_EQ(TidyRemotePathQt("/\\a/", true, false, false), QByteArray("a/"));
    EXPECT_EQ(RemoteParentFolderQt("/a", false), QByteArray(""));
    EXPECT_EQ(RemoteParentFolderQt("/a", true), QByteArray("/"));
    EXPECT_EQ(RemoteParentFolderQt("a\\b\\c", false), QByteArray("a/b"));
    // A bare name has no parent, which is returned as an empty QByteArray that is not null.
    EXPECT_FALSE(RemoteParentFolderQt("name", false).isNull());
    EXPECT_EQ(RemoteFileNameQt("/a/b/"), QByteArray("b"));
    EXPECT_EQ(RemoteFileNameQt("name"), QByteArray("name"));
}

TEST(RemotePathsQt, SanitizedNamesHoldPrintableASCIIOnly)
{
    // "é" is two bytes in UTF-8: each becomes its own "_".
    EXPECT_EQ(ToRemoteName(QString::fromUtf8("caf\xC3\xA9\t.txt")), QByteArray("caf___.txt"));
    // The literal is split because a hex escape takes every following hex digit, so "\x7Fb" would
    // be one out-of-range escape. DEL (0x7F) is not printable and becomes "_".
    EXPECT_EQ(SanitizeRemoteName(QByteArray("a\x7F"
                                            "b")),
              QByteArray("a_b"));
}

}  // namespace
