/*
 * Tests the path name type: normalisation on construction, element access, editing, appending,
 * relative paths, depth and containment, and conversion to and from the Windows, HFS, volume-name
 * and file URL forms. Paths built from text are normalised, while SetText, copies and assignment
 * keep the text as given. Equality and hashing are case-sensitive. Paths under /Volumes count from
 * their mount folder in depth and name their volume in the HFS and volume-name forms.
 */
#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GException.h"
#include "foundation/core/GPathName.h"
#include "foundation/core/GUTF8Encoding.h"
#include "foundation/tests/TestExceptions.h"
#include "foundation/tests/TestStrings.h"
#include "foundation/tests/core/StringTablesFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <string>

using foundationtest::ThrownID;
using foundationtest::UTF8;

namespace {

std::string PathText(const GPathName& inPath)
{
    return UTF8(inPath.GetText());
}

TEST(PathName, SetPathNormalises)
{
    struct Case {
        const char* in;
        const char* stored;
    };
    // "." elements are removed, ".." removes the element before it, and a trailing slash is
    // dropped. A ".." with nothing before it stays, even right after the root. A doubled slash
    // inside a path is kept, and a trailing doubled slash leaves one slash, so "a//" gives "a/".
    const Case cases[] = {
        {"/a/./b/../c/", "/a/c"},
        {"a/..", ""},
        {"/a/..", "/"},
        {"../a", "../a"},
        {"/../a", "/../a"},
        {"a//b", "a//b"},
        {"a//", "a/"},
        {"/", "/"},
        {".", ""},
        {"", ""},
        {"a/b/", "a/b"},
        {"./a", "a"},
        {"a/./b", "a/b"},
        {"../../a/..", "../.."},
        {"a/b/../../..", ".."},
        // relative paths stay relative even when everything cancels out
        {"./", ""},
        {"a/../", ""},
        {"/a/b/../../", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathText(GPathName(c.in)), c.stored) << c.in;
}

TEST(PathName, ByteStringsAreUTF8)
{
    // A char string is taken as UTF-8, so the same bytes converted explicitly through the UTF-8
    // encoding give an equal path.
    GPathName path("/tmp/caf\xC3\xA9/\xE2\x82\xAC.txt");
    EXPECT_EQ(PathText(path), "/tmp/caf\xC3\xA9/\xE2\x82\xAC.txt");
    EXPECT_EQ(UTF8(path.GetParent().GetName()), "caf\xC3\xA9");
    EXPECT_EQ(path, GPathName(GString("/tmp/caf\xC3\xA9/\xE2\x82\xAC.txt", GUTF8Encoding::GetDefault(),
                                      GString::kToUnicode)));
}

TEST(PathName, SetTextAndCopiesKeepTheTextAsGiven)
{
    GPathName path;
    // SetText stores "a/./b" without normalising it, and the copy constructor and assignment both
    // keep that text.
    path.SetText(GString("a/./b"));
    GPathName copy(path);
    GPathName assigned;
    assigned = path;
    EXPECT_EQ(PathText(copy), "a/./b");
    EXPECT_EQ(PathText(assigned), "a/./b");
}

TEST(PathName, EqualityAndHashAreCaseSensitive)
{
    EXPECT_NE(GPathName("/Users/A"), GPathName("/users/a"));
    // Equal paths must hash alike, and the pair that differs only in case is expected to hash
    // differently too.
    EXPECT_EQ(GPathName("/Users/A"), GPathName("/Users/./A/"));
    EXPECT_EQ(GPathName("/Users/A").Hash(), GPathName("/Users/./A/").Hash());
    EXPECT_NE(GPathName("/Users/A").Hash(), GPathName("/users/a").Hash());
}

TEST(PathName, Elements)
{
    struct Case {
        const char* path;
        const char* name;
        const char* base;
        const char* ext;
        bool hasExt;
        bool hasName;
        bool hasParent;
        const char* parent;
    };
    // A leading dot starts the name, so ".profile" has no extension. A trailing dot gives an empty
    // extension that still counts, and only the last dot splits "a.b.c". The root has no name and
    // is its own parent.
    const Case cases[] = {
        {"/d/a.txt", "a.txt", "a", "txt", true, true, true, "/d"},
        {"/d/.profile", ".profile", ".profile", "", false, true, true, "/d"},
        {"name.", "name.", "name", "", true, true, false, ""},
        {"a.b.c", "a.b.c", "a.b", "c", true, true, false, ""},
        {"/x", "x", "x", "", false, true, true, "/"},
        {"/", "", "", "", false, false, true, "/"},
        {"", "", "", "", false, false, false, ""},
        {"a//b", "b", "b", "", false, true, true, "a"},
    };
    for (const Case& c : cases) {
        GPathName path(c.path);
        EXPECT_EQ(UTF8(path.GetName()), c.name) << c.path;
        EXPECT_EQ(UTF8(path.GetNameWithoutExtension()), c.base) << c.path;
        EXPECT_EQ(UTF8(path.GetExtension()), c.ext) << c.path;
        EXPECT_EQ(path.HasExtension(), c.hasExt) << c.path;
        EXPECT_EQ(path.HasName(), c.hasName) << c.path;
        EXPECT_EQ(path.HasParent(), c.hasParent) << c.path;
        EXPECT_EQ(PathText(path.GetParent()), c.parent) << c.path;
    }
}

TEST(PathName, SetNameAndExtension)
{
    struct Case {
        const char* path;
        const char* operation;
        const char* argument;
        const char* result;
    };
    // SetExtension appends to a dot file and leaves the root alone. SetName on "a//", stored as
    // "a/", gives "a/y". SetNameKeepExtension replaces only the part before the extension.
    const Case cases[] = {
        {"/d/a.txt", "ext", "pdf", "/d/a.pdf"},
        {"/d/a", "ext", "pdf", "/d/a.pdf"},
        {"/d/a.", "ext", "pdf", "/d/a.pdf"},
        {"/d/.profile", "ext", "pdf", "/d/.profile.pdf"},
        {"/", "ext", "pdf", "/"},
        {"/d/a.txt", "name", "b", "/d/b"},
        {"/x", "name", "y", "/y"},
        {"x", "name", "y", "y"},
        {"a//", "name", "y", "a/y"},
        {"", "name", "y", "y"},
        {"/d/a.txt", "base", "b", "/d/b.txt"},
        {"/d/a", "base", "b", "/d/b"},
    };
    for (const Case& c : cases) {
        GPathName path(c.path);
        GString argument(c.argument);
        if (std::string(c.operation) == "ext")
            path.SetExtension(argument);
        else if (std::string(c.operation) == "name")
            path.SetName(argument);
        else
            path.SetNameKeepExtension(argument);
        EXPECT_EQ(PathText(path), c.result) << c.operation << " " << c.path;
    }
}

TEST(PathName, Appending)
{
    struct Case {
        const char* path;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"/a", "b", "/a/b"}, {"/", "b", "/b"}, {"", "b/./c", "b/c"}, {"/a", "", "/a"}, {"a/", "../b", "b"},
    };
    for (const Case& c : cases) {
        GPathName path(c.path);
        path.AppendText(GString(c.text));
        EXPECT_EQ(PathText(path), c.result) << c.path << " + " << c.text;
    }
    EXPECT_EQ(PathText(GPathName(GPathName("/a"), GPathName("b/c"))), "/a/b/c");
    EXPECT_EQ(ThrownID([] { GPathName("/a").Append(GPathName("/b")); }), GErrorID::kPathNotRelative);
    EXPECT_EQ(ThrownID([] { GPathName(GPathName("/a"), GPathName("/b")); }), GErrorID::kPathNotRelative);
}

TEST(PathName, RootAndPathBelowRoot)
{
    EXPECT_EQ(PathText(GPathName("/a/b").GetRoot()), "/");
    EXPECT_EQ(PathText(GPathName("a/b").GetRoot()), "");
    EXPECT_EQ(PathText(GPathName("/a/b").GetPathBelowRoot()), "a/b");
    EXPECT_EQ(PathText(GPathName("/").GetPathBelowRoot()), "");
}

TEST(PathName, RelativePaths)
{
    struct Case {
        const char* path;
        const char* base;
        const char* relative;
    };
    // The result leads from the base to the path, with one ".." for each base element below the
    // shared part. Both sides must be absolute.
    const Case cases[] = {
        {"/a/b/c", "/a/d", "../b/c"},   // cousin
        {"/a/b", "/a/c", "../b"},       // sibling
        {"/a/b/c", "/a", "b/c"},        // below
        {"/a", "/a/b/c", "../.."},      // above
        {"/a/b", "/a/b", ""},           // same
        {"/x/y", "/a/b", "../../x/y"},  // nothing shared
        {"/a/B", "/a/b", "../B"},       // case matters
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathText(GPathName(c.path).GetRelativePath(GPathName(c.base))), c.relative)
            << c.path << " from " << c.base;
    EXPECT_EQ(ThrownID([] { GPathName("a/b").GetRelativePath(GPathName("/a")); }),
              GErrorID::kPathNotAbsolute);
    EXPECT_EQ(ThrownID([] { GPathName("/a/b").GetRelativePath(GPathName("a")); }),
              GErrorID::kPathNotAbsolute);
}

TEST(PathName, DepthAndContainment)
{
    struct DepthCase {
        const char* path;
        int32 depth;
    };
    // Depth counts elements below the root, or below the mount folder under /Volumes, so
    // "/Volumes/X/a" has depth 1 and "/Volumes" has depth 0. "a//", kept as given by SetText,
    // counts one element.
    const DepthCase depths[] = {{"/a/b", 2}, {"/Volumes/X/a", 1}, {"/", 0},
                                {"", 0},     {"a/b", 2},          {"/Volumes", 0}};
    for (const DepthCase& c : depths)
        EXPECT_EQ(GPathName(c.path).GetDepth(), c.depth) << c.path;
    GPathName trailing;
    trailing.SetText(GString("a//"));
    EXPECT_EQ(trailing.GetDepth(), 1);

    struct WithinCase {
        const char* path;
        const char* folder;
        bool within;
    };
    // Containment goes by whole elements, so "/ab" is not within "/a". A path is within itself,
    // case matters, and nothing is within an empty path.
    const WithinCase cases[] = {
        {"/a/b", "/a", true}, {"/ab", "/a", false},  {"/a", "/a", true}, {"/a", "/a/b", false},
        {"/a/b", "/", true},  {"/A/b", "/a", false}, {"/a", "", false},
    };
    for (const WithinCase& c : cases)
        EXPECT_EQ(GPathName(c.path).IsWithin(GPathName(c.folder)), c.within) << c.path << " in " << c.folder;
}

TEST(PathName, WindowsAndHFSForms)
{
    struct Case {
        const char* path;
        const char* windows;
        const char* hfs;
    };
    // The root file system is the volume "Root"; volumes not mounted are named after their folder.
    const Case cases[] = {
        {"/a/b", "\\a\\b", "Root:a:b"},
        {"/", "\\", "Root:"},
        {"a/b", "a\\b", ":a:b"},
        {"a", "a", "a"},
        {"../a", "..\\a", "::a"},
        {"/Volumes/Data/x:y", "\\Volumes\\Data\\x:y", "Data:x/y"},
        {"/Volumes/Data", "\\Volumes\\Data", "Data:"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        GPathName path(c.path);
        EXPECT_EQ(UTF8(path.GetWindowsPath()), c.windows) << c.path;
        EXPECT_EQ(UTF8(path.GetHFSPath()), c.hfs) << c.path;
    }
    struct FromCase {
        const char* text;
        bool hfs;
        const char* path;
    };
    const FromCase froms[] = {
        {"\\\\?\\D:\\x", false, "D:/x"},
        {"\\\\?\\UNC\\srv\\share", false, "/srv/share"},
        {"a\\b", false, "a/b"},
        {"Data:x/y", true, "/Volumes/Data/x:y"},
        {"Data:", true, "/Volumes/Data"},
        {"::a", true, "../a"},
        {":a:b", true, "a/b"},
        {"a", true, "a"},
        {"Old/Disk:a", true, "/Volumes/Old:Disk/a"},
    };
    for (const FromCase& c : froms) {
        GPathName path;
        if (c.hfs)
            path.SetHFSPath(GString(c.text));
        else
            path.SetWindowsPath(GString(c.text));
        EXPECT_EQ(PathText(path), c.path) << c.text;
    }
}

TEST(PathName, HFSFormRoundTrips)
{
    for (const char* text : {"/", "/a/b", "/a/b/APP1enUS.lng", "/x:y/z", "/Root/a", "/Volumes/Data/x:y",
                             "/Volumes/Data", "a/b", "a", "../a"}) {
        GPathName path;
        // Each path survives conversion to HFS and back, including "/Root/a", whose first element
        // has the root volume's name.
        path.SetHFSPath(GPathName(text).GetHFSPath());
        EXPECT_EQ(PathText(path), text);
    }
}

TEST(PathName, SystemPlatformAndPOSIXFormsAreTheText)
{
    GPathName path("/tmp/x y");
    EXPECT_EQ(UTF8(path.GetSystemPath()), "/tmp/x y");
    EXPECT_EQ(UTF8(path.GetPlatformPath()), "/tmp/x y");
    EXPECT_EQ(UTF8(path.GetPOSIXPath()), "/tmp/x y");
    // On this platform all three forms are the stored text, and setting the system form normalises
    // it.
    path.SetSystemPath(GString("/a/./b"));
    EXPECT_EQ(PathText(path), "/a/b");
}

TEST(PathName, VolumeNameForms)
{
    struct Case {
        const char* posix;
        const char* volumeName;
    };
    // A relative path gets "./" or "../" in front unless it starts with a name. Under /Volumes the
    // path starts with the volume name, and a colon becomes an escaped slash. Other absolute paths
    // get "/Root" in front.
    const Case cases[] = {
        {"", "./"},
        {"..", "../"},
        {"a/b", "a/b"},
        {"/Volumes/Data/x:y", "/Data/x\\/y"},
        {"/Users/x", "/Root/Users/x"},
    };
    for (const Case& c : cases) {
        GString out;
        GPathName::ToVolumeNamePath(GString(c.posix), out);
        EXPECT_EQ(UTF8(out), c.volumeName) << c.posix;
    }
    for (const char* text : {"/Volumes/Data/x:y", "/Users/x"}) {
        GPathName path;
        path.SetVolumeNamePath(GPathName(text).GetVolumeNamePath());
        EXPECT_EQ(PathText(path), text);
    }
    // Text with a URL scheme is refused with error 40090.
    EXPECT_EQ(ThrownID([] { GPathName().SetVolumeNamePath(GString("http://x/y")); }), 40090);
    EXPECT_EQ(ThrownID([] { GPathName().SetVolumeNamePath(GString("ftp://x/y")); }), 40090);
    EXPECT_EQ(UTF8(GPathName::GetVolumeMountPath(GString("Old/Disk"))), "/Volumes/Old:Disk");
    EXPECT_EQ(UTF8(GPathName::GetVolumeName(GString("/Volumes/Data"))), "Data");
}

TEST(PathName, MountPrefixAndLastElement)
{
    struct Case {
        const char* text;
        int32 prefix;
        int32 last;
    };
    // The prefix length covers the mount folder (13 for "/Volumes/Data") or only the root slash,
    // and "/Volumes/" with no volume name gets 1. The last element index is where that element
    // starts, 14 for the "a" in "/Volumes/Data/a", and -1 when the text is empty or ends in a
    // slash.
    const Case cases[] = {
        {"/Volumes/Data/a", 13, 14},
        {"/Volumes/Data", 13, 9},
        {"/Volumes/", 1, -1},
        {"/Users/a", 1, 7},
        {"a/b", 0, 2},
        {"", 0, -1},
        {"/", 1, -1},
        {"b", 0, 0},
        {"a/", 0, -1},
    };
    for (const Case& c : cases) {
        GPathName path;
        path.SetText(GString(c.text));
        EXPECT_EQ(GPathName::GetMountPrefixLength(GString(c.text)), c.prefix) << c.text;
        EXPECT_EQ(path.GetLastElementIndex(), c.last) << c.text;
    }
}

TEST(PathName, MakeAbsolute)
{
    struct Case {
        const char* text;
        const char* result;
    };
    // The root is put in front of the path, so an empty path becomes "/". A path starting with
    // ".." is refused, even when it is the name "..x", while ".x" is accepted.
    const Case cases[] = {{"a", "/a"}, {"", "/"}, {"/b", "/b"}, {".x", "/.x"}};
    for (const Case& c : cases) {
        GPathName path(c.text);
        path.MakeAbsolute();
        EXPECT_EQ(PathText(path), c.result) << c.text;
    }
    EXPECT_EQ(ThrownID([] { GPathName("../a").MakeAbsolute(); }), GErrorID::kInvalidPath);
    EXPECT_EQ(ThrownID([] { GPathName("..x").MakeAbsolute(); }), GErrorID::kInvalidPath);
}

TEST(PathName, FileURLsArePercentEncoded)
{
    struct Case {
        const char* path;
        const char* url;
    };
    // Spaces, "&", "%", "#", "?" and each byte of a non-ASCII character are percent-encoded, while
    // "/" and "." stay as they are.
    const Case cases[] = {
        {"/a b&c", "file:///a%20b%26c"},
        {"/x/y.txt", "file:///x/y.txt"},
        {"/%", "file:///%25"},
        {"/caf\xC3\xA9#1?", "file:///caf%C3%A9%231%3F"},
        {"/", "file:///"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            UTF8(
                GPathName(GString(c.path, GUTF8Encoding::GetDefault(), GString::kKeepEncoding)).GetFileURL()),
            c.url)
            << c.path;

    // A relative path is resolved against the current working folder, so "r" gives that folder's
    // URL followed by "/r".
    char folder[PATH_MAX];
    ASSERT_NE(getcwd(folder, sizeof folder), nullptr);
    std::string expected =
        UTF8(GPathName(GString(folder, GUTF8Encoding::GetDefault(), GString::kKeepEncoding)).GetFileURL())
        + "/r";
    EXPECT_EQ(UTF8(GPathName("r").GetFileURL()), expected);
}

TEST(PathName, ReplaceInvalidNameCharacters)
{
    struct Case {
        int32 flags;
        const char* name;
        const char* result;
    };
    // For these names, flag 0 alone or flag 2 alone replaces only "/". Flag 1 replaces ":" but
    // keeps "/", and 1 combined with 2 or 8 replaces both. Flag 4 replaces every character in the
    // first case, backslash included, while 1 | 2 keeps the backslash.
    const Case cases[] = {
        {4, "a:b/c\\d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {1 | 2, "a:b/c\\d", "a_b_c\\d"},
        {1 | 8, "a:b/c", "a_b_c"},
        {1, "a:b/c", "a_b/c"},
        {0, "a:b/c", "a:b_c"},
        {2, "a:b/c", "a:b_c"},
    };
    for (const Case& c : cases) {
        GString name(c.name);
        GPathName::ReplaceInvalidNameCharacters(name, c.flags, u'_');
        EXPECT_EQ(UTF8(name), c.result) << c.flags << " " << c.name;
    }
}

}  // namespace
