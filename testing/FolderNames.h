#pragma once

#include <string>
#include <vector>

namespace travok::testing {

// The names in the folder as the file system gives them (any bytes, also those that are no UTF-8
// text), "." and ".." left out, sorted; empty when the folder cannot be listed.
std::vector<std::string> RawNames(const std::string& inFolder);

}  // namespace travok::testing
