#pragma once

#include <string>

namespace travok::testing {

// A tree of 201 small files, as a user's folder of documents: one at its top and twenty in each of ten
// folders, each holding its own path within the tree.
void MakeSmallFileTree(const std::string& inTree);

// The first file of such a tree at inTree that is missing or does not hold what it held; empty when the tree
// is whole.
std::string WhatTheSmallFileTreeLacks(const std::string& inTree);

}  // namespace travok::testing
