// Start and end of the FTP library, the kit library's path and its loading.
#include "FtpKitFiles.h"
#include "FtpTestSupport.h"

#include "crashreporter/ftp/GNFtpConnectionQt.h"
#include "crashreporter/ftp/GNFtpFactory.h"
#include "crashreporter/ftp/GNFtpKitLibrary.h"
#include "crashreporter/ftp/GNFtpLibrary.h"
#include "foundation/core/GUTF8Encoding.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <functional>
#include <string>

namespace {

using ftptest::FailureID;
using travok::testing::TemporaryFolder;

std::string PathText(const GPathName& inPath)
{
    GBuffer bytes;
    inPath.GetSystemPath().ConvertTo(bytes, GUTF8Encoding::GetDefault());
    // GetCString stops at the first NUL byte, which a path's UTF-8 form does not contain.
    return bytes.GetCString();
}

// An empty path means the program's own folder. The second argument picks which of the two library
// file names is used.
TEST(FtpKitLibraryPath, EmptyFolderMeansTheProgramsFolder)
{
    EXPECT_EQ(PathText(GNFtpGetKitLibraryPath(GPathName(), false)),
              ftptest::ProgramFolder() + "/libipworks.so.20.0");
    EXPECT_EQ(PathText(GNFtpGetKitLibraryPath(GPathName(), true)),
              ftptest::ProgramFolder() + "/libipworksssh.so.20.0");
}

// A path to an existing file is used as is, whatever that file is called.
TEST(FtpKitLibraryPath, ExistingFileIsTheLibraryWhateverItsName)
{
    TemporaryFolder folder;
    const std::string file = folder.File("any-name.bin");
    boost::filesystem::ofstream(file).close();
    EXPECT_EQ(PathText(GNFtpGetKitLibraryPath(GPathName(file.c_str()), false)), file);
}

// A folder gets the default library name appended even though no such file is in it.
TEST(FtpKitLibraryPath, FolderGetsTheLibraryNameWhetherOrNotItIsThere)
{
    TemporaryFolder folder;
    EXPECT_EQ(PathText(GNFtpGetKitLibraryPath(GPathName(folder.Path().c_str()), false)),
              folder.Path() + "/libipworks.so.20.0");
}

// Starts and ends are counted. The factory survives the first of two Terminates and goes with the
// last. A Terminate at count zero does not go below zero, so one later Initialize brings the
// factory back.
TEST(FtpLibraryStart, CountsItsStartsAndEnds)
{
    GNFtpInitialize();
    GNFtpFactory* factory = GNFtpGetFactory();
    ASSERT_NE(factory, nullptr);
    GNFtpInitialize();
    GNFtpTerminate();
    EXPECT_EQ(GNFtpGetFactory(), factory);
    GNFtpTerminate();
    EXPECT_EQ(GNFtpGetFactory(), nullptr);
    // An end without a start changes nothing.
    GNFtpTerminate();
    GNFtpInitialize();
    EXPECT_NE(GNFtpGetFactory(), nullptr);
    GNFtpTerminate();
    EXPECT_EQ(GNFtpGetFactory(), nullptr);
}

// Without a GNFtpInitialize there is no factory, and construction fails with
// kUnsupportedServerType.
TEST(FtpLibraryStart, WithoutAFactoryNoConnectionIsMade)
{
    EXPECT_EQ(FailureID([] { GNFtpConnectionQt connection(GNFtpConnectionQt::kFTP); }),
              GNErrorID::kUnsupportedServerType);
}

// The library names the kit library as the reporter's folder does.
class FtpKitLoading : public ::testing::Test {
protected:
    // Ending the library and emptying the folder puts later tests back on the program's folder.
    void TearDown() override
    {
        GNFtpTerminate();
        GNFtpSetLibraryFolder(GPathName());
    }
    TemporaryFolder mFolder{"ftp-kit"};
};

TEST_F(FtpKitLoading, MissingKitLibraryFailsUntilItIsThere)
{
    GNFtpSetLibraryFolder(GPathName(mFolder.Path().c_str()));
    GNFtpInitialize();
    EXPECT_EQ(FailureID([] { GNFtpConnectionQt connection(GNFtpConnectionQt::kFTP); }),
              GNErrorID::kCannotLoadIPWorksFramework);
    // The loader's reason names the file looked for.
    std::string message;
    FailureID([] { GNFtpConnectionQt connection(GNFtpConnectionQt::kFTP); }, &message);
    EXPECT_EQ(message,
              "Failed to load IPWorks.framework: " + mFolder.Path()
                  + "/libipworks.so.20.0: cannot open shared object file: No such file or directory");
    // Loading is tried again for each new connection. Once the library is copied in, construction
    // succeeds and the new front reports that it is not connected.
    boost::filesystem::copy_file(ftptest::KitLibraryFile(), mFolder.File("libipworks.so.20.0"));
    EXPECT_EQ(FailureID([] {
                  GNFtpConnectionQt connection(GNFtpConnectionQt::kFTP);
                  EXPECT_FALSE(connection.IsConnected());
              }),
              0);
}

// A path naming an existing library that lacks the kit's entry points is refused with the same ID.
// The message names that file and says the entry points are missing.
TEST_F(FtpKitLoading, LibraryWithoutTheEntryPointsIsNoKit)
{
    // Any shared library that is not the kit.
    const std::string other = "/usr/lib/x86_64-linux-gnu/libz.so.1";
    ASSERT_TRUE(boost::filesystem::exists(other));
    GNFtpSetLibraryFolder(GPathName(other.c_str()));
    GNFtpInitialize();
    std::string message;
    EXPECT_EQ(FailureID([] { GNFtpConnectionQt connection(GNFtpConnectionQt::kFTP); }, &message),
              GNErrorID::kCannotLoadIPWorksFramework);
    EXPECT_EQ(message, "Failed to load IPWorks.framework: " + other + ": the kit's entry points are missing");
}

TEST_F(FtpKitLoading, UnsupportedServerTypesAreRefusedBeforeTheFactory)
{
    GNFtpSetLibraryFolder(GPathName(mFolder.Path().c_str()));
    GNFtpInitialize();
    // Types 1, 3 and -1 give kUnsupportedServerType even though the folder holds no kit library,
    // which shows the type is checked before any loading.
    for (int type : {1, 3, -1})
        EXPECT_EQ(FailureID([type] { GNFtpConnectionQt connection(type); }),
                  GNErrorID::kUnsupportedServerType)
            << type;
}

}  // namespace
