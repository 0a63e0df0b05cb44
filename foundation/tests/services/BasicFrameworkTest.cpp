#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GProgressCenter.h"
#include "foundation/core/GStringTables.h"
#include "foundation/core/GUnicodeEncoding.h"
#include "foundation/core/GWinAnsiEncoding.h"
#include "foundation/services/GBasicFramework.h"
#include "foundation/services/GIdleTimeManager.h"
#include "foundation/services/GPrefMemoryModule.h"
#include "foundation/services/GPrefs.h"
#include "foundation/services/GStringFileList.h"
#include "foundation/services/GTraceLog.h"
#include "foundation/services/GUserMessageHandler.h"
#include "testing/ChildProcess.h"

#include <gtest/gtest.h>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The checks run in a child process: the library's start and end install and remove
// process-wide defaults that the rest of this test program relies on.
std::string gFailure;

void Check(bool inCondition, const char* inWhat)
{
    if (!inCondition && gFailure.empty())
        gFailure = inWhat;
}

bool Running()
{
    return GASCIIEncoding::GetDefault() != nullptr && GWinAnsiEncoding::GetDefault() != nullptr
           && GUnicodeEncoding::GetGlyphNameMap() != nullptr && GTraceLog::GetInstance() != nullptr
           && GProgressCenter::GetDefault() != nullptr && GIdleTimeManager::GetInstance() != nullptr
           && GUserMessageHandler::GetInstance() != nullptr && GPrefs::GetEncoding() != nullptr
           && GStringFileList::GetInstance() != nullptr;
}

bool Stopped()
{
    return GASCIIEncoding::GetDefault() == nullptr && GWinAnsiEncoding::GetDefault() == nullptr
           && GUnicodeEncoding::GetDefault() == nullptr && GUnicodeEncoding::GetGlyphNameMap() == nullptr
           && GTraceLog::GetInstance() == nullptr && GProgressCenter::GetDefault() == nullptr
           && GIdleTimeManager::GetInstance() == nullptr && GUserMessageHandler::GetInstance() == nullptr
           && GPrefs::GetEncoding() == nullptr && GStringFileList::GetInstance() == nullptr;
}

std::string EnglishName(int32 inID)
{
    GBuffer bytes = GetLanguageString(GString("enUS"), inID).ToBuffer(GASCIIEncoding::GetDefault());
    return std::string(bytes.GetCString());
}

// A length of 36 points in a message, rendered as ASCII.
std::string HalfInchMessage()
{
    GMessageText message(GString("%1"));
    message.AddReal(36);
    GBuffer bytes = message.Render().ToBuffer(GASCIIEncoding::GetDefault());
    return std::string(bytes.GetCString());
}

// Messages show lengths in the user's unit while the library runs.
void MeasurementsFollowTheUnit()
{
    GPrefs::AddModule(GPrefs::kUserLevel, new GPrefMemoryModule, true);
    GPrefs::SetValue(GPrefs::kUserLevel, GBuffer("General"), GBuffer("UnitV3"), GString("in"));
    Check(HalfInchMessage() == "0.5 in", "measurements not in the user's unit");
}

void StartTwiceStopTwice()
{
    // The test program installs its own defaults; start from a library that was never started.
    GASCIIEncoding::SetDefault(nullptr);
    Check(BasicFrameworkInit(), "first start failed");
    Check(Running(), "first start left a service missing");
    Check(EnglishName(GStringFileList::kRomanNameID) == "English"
              && EnglishName(GStringFileList::kJapaneseNameID) == "English",
          "language names missing");
    MeasurementsFollowTheUnit();
    GTraceLog* firstLog = GTraceLog::GetInstance();
    Check(BasicFrameworkInit(), "second start failed");
    Check(BasicFrameworkStartCount() == 2, "second start not counted");
    BasicFrameworkExit();
    Check(BasicFrameworkStartCount() == 1 && Running(), "first end stopped the library");
    Check(GTraceLog::GetInstance() == firstLog, "first end replaced the trace log");
    BasicFrameworkExit();
    Check(BasicFrameworkStartCount() == 0 && Stopped(), "last end left a service behind");
    BasicFrameworkExit();
    Check(BasicFrameworkStartCount() == 0 && Stopped(), "end without start changed something");
    Check(BasicFrameworkInit() && Running(), "start after a full end failed");
    BasicFrameworkExit();
    Check(Stopped(), "second cycle left a service behind");
#if defined(__SANITIZE_ADDRESS__)
    Check(__lsan_do_recoverable_leak_check() == 0, "leaks after two cycles");
#endif
}

TEST(BasicFramework, StartsAndStopsAsAWholeTwice)
{
    travok::testing::ChildProcess child([](travok::testing::ChildProcess::Side& ioChild) {
        try {
            StartTwiceStopTwice();
        } catch (...) {
            Check(false, "an exception escaped");
        }
        ioChild.Report(gFailure);
        return gFailure.empty() ? 0 : 1;
    });
    ASSERT_TRUE(child.Started());
    const int code = child.Wait();
    EXPECT_EQ(child.Report(), "");
    EXPECT_EQ(code, 0);
}

}  // namespace
