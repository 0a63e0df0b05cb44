#pragma once

// Where the FTP library's tests find the kit library: beside the test program, as the reporter
// finds it beside itself.

#include "foundation/core/GPathName.h"

#include <string>

namespace ftptest {

// The folder of the running test program.
std::string ProgramFolder();
GPathName KitFolder();
std::string KitLibraryFile();

}  // namespace ftptest
