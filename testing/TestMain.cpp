#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>

namespace travok::testing {

namespace {
TemporaryFolder* gHome = nullptr;
}

const std::string& TestHome()
{
    return gHome->Path();
}

}  // namespace travok::testing

// Every test process runs with HOME and the XDG folders in a temporary folder,
// so nothing a test does touches the real home.
int main(int argc, char** argv)
{
    using travok::testing::TemporaryFolder;
    TemporaryFolder home("travok-home");
    travok::testing::gHome = &home;
    const std::string& h = home.Path();
    for (const char* sub : {"/Documents", "/.config", "/.local/share", "/.cache"})
        boost::filesystem::create_directories(h + sub);
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (h + "/Documents").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    travok::testing::gHome = nullptr;
    return result;
}
