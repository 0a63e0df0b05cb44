/*
 * Tests two parts of CrashHandler. GetReporterPath must give the canonical path of a regular
 * VelmoraCrashReporter file in the program's real folder, or an empty string. Init and
 * InstallExceptionHandler either put a SIGSEGV handler in place or leave the current one alone.
 * The install fixture clears the stored reporter settings before and after each test, because a
 * stored kDisableCrashHandler changes what Init does. Handlers are compared by reading the live
 * SIGSEGV action, so the tests hold whatever handler was there first.
 */
#include "helper/crash/CrashHandler.h"

#include "helper/crashsettings/CrashReporterSettings.h"
#include "helper/tests/crash/CrashedProgram.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

using travok::testing::TemporaryFolder;

// Creates or truncates a regular file; the tests here depend only on the file existing, not on its
// content.
void Touch(const std::string& path)
{
    std::ofstream(path) << "#!/bin/sh\n";
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

TEST(CrashHandlerReporterPathTest, FindsTheReporterBesideTheProgramOnly)
{
    TemporaryFolder app("crash-app");
    Touch(app.File("Travok_Helper"));
    // With the program alone in its folder there is no reporter, so the lookup yields an empty
    // string.
    EXPECT_TRUE(CrashHandler::GetReporterPath(Q(app.File("Travok_Helper"))).isEmpty());

    Touch(app.File("VelmoraCrashReporter"));
    // realpath resolves any link in the temporary folder's own path, giving the same canonical
    // form the lookup must return; it allocates the buffer, hence the free.
    char* real = realpath(app.File("VelmoraCrashReporter").c_str(), nullptr);
    std::string expected = real;
    free(real);
    EXPECT_EQ(CrashHandler::GetReporterPath(Q(app.File("Travok_Helper"))).toStdString(), expected);
    // The folder "sub" does not exist, so the path cannot be resolved even though its normalized
    // form names the program; the result must be empty.
    EXPECT_EQ(CrashHandler::GetReporterPath(Q(app.File("./sub/../Travok_Helper"))).toStdString(), "")
        << "the program path must name an existing file";
}

TEST(CrashHandlerReporterPathTest, ResolvesLinksToTheProgramsRealFolder)
{
    TemporaryFolder app("crash-app");
    TemporaryFolder links("crash-links");
    Touch(app.File("Travok_Helper"));
    Touch(app.File("VelmoraCrashReporter"));
    // The link's folder has no reporter, so finding one proves the lookup followed the link to the
    // app folder.
    ASSERT_EQ(symlink(app.File("Travok_Helper").c_str(), links.File("Travok_Helper").c_str()), 0);
    std::string found = CrashHandler::GetReporterPath(Q(links.File("Travok_Helper"))).toStdString();
    EXPECT_NE(found.find("crash-app"), std::string::npos) << found;

    // A reporter that is a folder, or a link to nothing, is no reporter.
    TemporaryFolder other("crash-app");
    Touch(other.File("Travok_Helper"));
    // A folder under the reporter's name must not count as the reporter.
    ASSERT_EQ(mkdir(other.File("VelmoraCrashReporter").c_str(), 0700), 0);
    EXPECT_TRUE(CrashHandler::GetReporterPath(Q(other.File("Travok_Helper"))).isEmpty());
    ASSERT_EQ(rmdir(other.File("VelmoraCrashReporter").c_str()), 0);
    // A dangling link under the reporter's name must not count either.
    ASSERT_EQ(symlink(other.File("missing").c_str(), other.File("VelmoraCrashReporter").c_str()), 0);
    EXPECT_TRUE(CrashHandler::GetReporterPath(Q(other.File("Travok_Helper"))).isEmpty());
}

class CrashHandlerInstallTest : public ::testing::Test {
protected:
    void SetUp() override { crashtest::ClearReporterSettings(); }
    void TearDown() override { crashtest::ClearReporterSettings(); }

    // The SIGSEGV handler now (a sanitizer may have one of its own before ours).
    static void* SegvHandler()
    {
        struct sigaction action = {};
        // A null new action only reads the current one and changes nothing.
        sigaction(SIGSEGV, nullptr, &action);
        // With SA_SIGINFO the three-argument sa_sigaction is the live field, otherwise sa_handler;
        // both are cast to void* so either kind compares.
        return (action.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(action.sa_sigaction)
                                              : reinterpret_cast<void*>(action.sa_handler);
    }
};

TEST_F(CrashHandlerInstallTest, InitInstallsOneHandlerThatLeavesWithTheCrashHandler)
{
    void* before = SegvHandler();
    {
        CrashHandler handler;
        EXPECT_EQ(handler.GetExceptionHandler(), nullptr);
        handler.Init("/opt/travok/Travok_Helper", "1502809", "04 update 6 Build 1502809");
        const auto* installed = handler.GetExceptionHandler();
        ASSERT_NE(installed, nullptr);
        EXPECT_NE(SegvHandler(), before);
        // A second Init with other build values must keep the handler object it already has rather
        // than install another.
        handler.Init("/opt/travok/Travok_Helper", "1502810", "04 update 7");
        EXPECT_EQ(handler.GetExceptionHandler(), installed);
    }
    // Destroying the CrashHandler at the end of the scope must restore the SIGSEGV action found
    // before it.
    EXPECT_EQ(SegvHandler(), before);
}

TEST_F(CrashHandlerInstallTest, DisableCrashHandlerInstallsNone)
{
    void* before = SegvHandler();
    SetCrashReporterSetting(CrashReporterSettings::kDisableCrashHandler, true);
    CrashHandler handler;
    handler.Init("/opt/travok/Travok_Helper", "1502809", "04 update 6 Build 1502809");
    EXPECT_EQ(handler.GetExceptionHandler(), nullptr);
    EXPECT_EQ(SegvHandler(), before);

    // Clearing the setting lets the same object install on a later Init, so the disabled Init left
    // nothing behind that blocks it.
    SetCrashReporterSetting(CrashReporterSettings::kDisableCrashHandler, false);
    handler.Init("/opt/travok/Travok_Helper", "1502809", "04 update 6 Build 1502809");
    EXPECT_NE(handler.GetExceptionHandler(), nullptr);
}

TEST_F(CrashHandlerInstallTest, InstallsNothingWithoutADumpFolder)
{
    CrashHandler handler;
    // An empty dump folder makes installation a no-op, even with a valid callback and context.
    handler.InstallExceptionHandler(QString(), &CrashHandler::OnMinidumpWritten, &handler);
    EXPECT_EQ(handler.GetExceptionHandler(), nullptr);
}

}  // namespace
