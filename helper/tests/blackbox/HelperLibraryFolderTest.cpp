// The programs find the networking kit beside themselves, wherever their folder is: never in the folder
// they were built in, which an installed copy does not have, or where anybody may put a library of that
// name.

#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// What the dynamic loader finds for the program's libraries, as it prints them without running it.
std::string LoadedLibraries(const std::string& program)
{
    const std::string command = "LD_TRACE_LOADED_OBJECTS=1 '" + program + "' 2>&1";
    FILE* output = popen(command.c_str(), "r");
    std::string text;
    if (!output)
        return text;
    std::array<char, 4096> buffer;
    while (const size_t length = fread(buffer.data(), 1, buffer.size(), output))
        text.append(buffer.data(), length);
    pclose(output);
    return text;
}

TEST(HelperLibraryFolderTest, AnInstalledCopyLoadsTheKitBesideItself)
{
    travok::testing::TemporaryFolder installed("helper-installed");
    const std::string built = std::string(TRAVOK_BINARY_DIR) + "/bin/";
    fs::copy_file(built + "Travok_Helper", installed.File("Travok_Helper"));
    fs::copy_file(built + "libipworks.so.20.0", installed.File("libipworks.so.20.0"));
    const std::string libraries = LoadedLibraries(installed.File("Travok_Helper"));
    EXPECT_NE(libraries.find("libipworks.so.20.0 => " + installed.File("libipworks.so.20.0") + " "),
              std::string::npos)
        << libraries;
}

}  // namespace
