/*
 * Builds a folder tree full of hard-to-copy parts and checks it again afterwards, so that an
 * operation on the tree can be shown to have left it unchanged. MakeLinkedTree makes a hard link,
 * absolute, relative, upward and dangling symbolic links, and an extended attribute, next to a
 * folder outside the tree. LinkedTreeDifferences, given the same two paths, lists each difference
 * as a line and returns empty when the tree and the outside folder are intact.
 */
#include "testing/LinkedTree.h"

#include "testing/FolderNames.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace travok::testing {

namespace {

// An attribute in the user namespace, which an unprivileged test may set.
const char kAttribute[] = "user.velmora.test";
const char kAttributeValue[] = "kept";

void Require(bool inDone, const std::string& inWhat)
{
    if (!inDone)
        throw std::runtime_error("Cannot make the linked tree: " + inWhat);
}

void Write(const std::string& inPath, const std::string& inText)
{
    std::ofstream file(inPath, std::ios::binary);
    file << inText;
    Require(bool(file), inPath);
}

std::string Read(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The text of the link, or a note on what stands there instead.
std::string LinkText(const std::string& inPath)
{
    struct stat status;
    if (::lstat(inPath.c_str(), &status) != 0)
        return "(nothing)";
    if (!S_ISLNK(status.st_mode))
        return "(no link)";
    // readlink writes no terminating zero; the returned length bounds the text.
    std::vector<char> text(4096);
    const ssize_t length = ::readlink(inPath.c_str(), text.data(), text.size());
    return length < 0 ? "(unreadable)" : std::string(text.data(), size_t(length));
}

void Expect(std::string& ioDifferences, bool inKept, const std::string& inWhat)
{
    if (!inKept)
        ioDifferences += inWhat + "\n";
}

}  // namespace

void MakeLinkedTree(const std::string& inTree, const std::string& inOutside)
{
    // mkdir fails on an existing path, so neither path may exist before the call.
    Require(::mkdir(inOutside.c_str(), 0755) == 0, inOutside);
    Write(inOutside + "/big.txt", "outside");
    Require(::mkdir(inTree.c_str(), 0755) == 0 && ::mkdir((inTree + "/sub").c_str(), 0755) == 0, inTree);
    Write(inTree + "/a.txt", "shared");
    // The two names share an inode; the check compares their st_ino.
    Require(::link((inTree + "/a.txt").c_str(), (inTree + "/sub/a-again.txt").c_str()) == 0, "a hard link");
    // "outside" holds inOutside exactly as given, "up" points back at the tree, and "gone" points
    // at nothing.
    Require(::symlink(inOutside.c_str(), (inTree + "/outside").c_str()) == 0
                && ::symlink("..", (inTree + "/sub/up").c_str()) == 0
                && ::symlink("a.txt", (inTree + "/rel").c_str()) == 0
                && ::symlink("nowhere", (inTree + "/gone").c_str()) == 0,
            "the links");
    const int set =
        ::setxattr((inTree + "/sub").c_str(), kAttribute, kAttributeValue, sizeof kAttributeValue - 1, 0);
    // A file system without user attributes reports ENOTSUP; the tree is then made without one,
    // and the check accepts that.
    Require(set == 0 || errno == ENOTSUP, "the attribute");
}

std::string LinkedTreeDifferences(const std::string& inTree, const std::string& inOutside)
{
    std::string differences;
    Expect(differences,
           RawNames(inTree) == std::vector<std::string>{"a.txt", "gone", "outside", "rel", "sub"},
           "the tree's names changed");
    Expect(differences, RawNames(inTree + "/sub") == std::vector<std::string>{"a-again.txt", "up"},
           "the names in sub changed");
    Expect(differences, LinkText(inTree + "/outside") == inOutside,
           "outside is " + LinkText(inTree + "/outside"));
    Expect(differences, LinkText(inTree + "/sub/up") == "..", "sub/up is " + LinkText(inTree + "/sub/up"));
    Expect(differences, LinkText(inTree + "/rel") == "a.txt", "rel is " + LinkText(inTree + "/rel"));
    Expect(differences, LinkText(inTree + "/gone") == "nowhere", "gone is " + LinkText(inTree + "/gone"));
    Expect(differences, Read(inTree + "/a.txt") == "shared", "a.txt lost its data");
    struct stat first;
    struct stat second;
    Expect(differences,
           ::lstat((inTree + "/a.txt").c_str(), &first) == 0
               && ::lstat((inTree + "/sub/a-again.txt").c_str(), &second) == 0
               && first.st_ino == second.st_ino,
           "a.txt and sub/a-again.txt are no longer one file");
    char value[16] = {};
    // One byte is kept free so the zero-initialised buffer stays terminated for std::string.
    const ssize_t length = ::getxattr((inTree + "/sub").c_str(), kAttribute, value, sizeof value - 1);
    Expect(differences, (length < 0 && errno == ENOTSUP) || std::string(value) == kAttributeValue,
           "sub lost its attribute");
    // Any following of the links must have left the outside folder's file as it was.
    Expect(differences, Read(inOutside + "/big.txt") == "outside", "the folder outside the tree changed");
    return differences;
}

}  // namespace travok::testing
