#pragma once

#include <string>

namespace travok::testing {

// A folder tree holding what a move must keep as it stands: symbolic links (one to a folder outside
// the tree, "sub/up" to the tree itself, a relative one to a file, a dangling one), two hard links to
// one file ("a.txt" and "sub/a-again.txt") and a user attribute on "sub" (where the file system keeps
// user attributes). inOutside is made as the folder the outside link leads to, with a file in it.
void MakeLinkedTree(const std::string& inTree, const std::string& inOutside);

// How the tree at inTree differs from what MakeLinkedTree made (after a move): one line per difference,
// empty when every link, hard link and attribute is as it was.
std::string LinkedTreeDifferences(const std::string& inTree, const std::string& inOutside);

}  // namespace travok::testing
