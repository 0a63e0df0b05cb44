#pragma once

#include "testing/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace travok::testing {

// Writes the crash reporter's settings file under the tests' home as a user would type it: a
// "[General]" line, then the lines given. Returns the file's path.
inline std::string TypeReporterSettings(const std::string& lines)
{
    const std::string folder = TestHome() + "/.config/Velmora";
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/VelmoraCrashReporter.conf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[General]\n" << lines;
    return file;
}

}  // namespace travok::testing
