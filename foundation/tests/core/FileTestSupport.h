/*
 * Gives file tests one namespace for turning a std::string into a GPathName and for reading or
 * writing whole files.
 */
#pragma once

#include "foundation/core/GPathName.h"

#include "foundation/tests/TestFiles.h"

#include <string>

namespace filetest {

inline GPathName Path(const std::string& inPath)
{
    return GPathName(inPath.c_str());
}

using foundationtest::ReadFile;
using foundationtest::WriteFile;

}  // namespace filetest
