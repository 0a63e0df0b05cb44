#include "foundation/core/GASCIIEncoding.h"
#include "foundation/core/GDelayedMessageBase.h"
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
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <functional>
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

// Runs the checks in a child process and expects no failure from them.
void ExpectChecksPassInChild(const std::function<void()>& inChecks)
{
    travok::testing::ChildProcess child([&inChecks](travok::testing::ChildProcess::Side& ioChild) {
        try {
            inChecks();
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

TEST(BasicFramework, StartsAndStopsAsAWholeTwice)
{
    ExpectChecksPassInChild(StartTwiceStopTwice);
}

int gDelivered = 0;
int gDeleted = 0;

class CountedMessage : public GDelayedMessageBase {
public:
    ~CountedMessage() override { ++gDeleted; }
    void Deliver() override { ++gDelivered; }
};

// Turns on the ordinary trace categories for this program in the debug folder.
void WriteTraceSettings(const std::string& inTemporaryFolder)
{
    const std::string debug = inTemporaryFolder + "/VelmoraDebug";
    mkdir(debug.c_str(), 0700);
    GBuffer program = GTraceLog::GetProgramName().ToBuffer(GASCIIEncoding::GetDefault());
    std::ofstream(debug + "/" + program.GetCString() + ".tpr")
        << "#BEGINPREFS\n\"Defaults\"\n#BEGINDICT\n\"Log\" \"1\"\n#ENDDICT\n#ENDPREFS\n";
}

void RestartReadsAgainAndDropsLateMessages(const std::string& inTemporaryFolder)
{
    setenv("TMPDIR", inTemporaryFolder.c_str(), 1);
    GASCIIEncoding::SetDefault(nullptr);
    Check(BasicFrameworkInit(), "first start failed");
    Check(!GTraceLog::GetInstance()->IsLogEnabled(GBuffer("Net")), "trace on without settings");
    WriteTraceSettings(inTemporaryFolder);
    BasicFrameworkExit();

    GDelayedMessageBase::Post(new CountedMessage);
    GDelayedMessageBase::DispatchQueue();
    Check(gDelivered == 0 && gDeleted == 1, "a message posted after the end was kept");

    Check(BasicFrameworkInit(), "second start failed");
    Check(GTraceLog::GetInstance()->IsLogEnabled(GBuffer("Net")), "second start kept the old trace settings");
    GDelayedMessageBase::Post(new CountedMessage);
    GDelayedMessageBase::DispatchQueue();
    Check(gDelivered == 1 && gDeleted == 2, "second start has no message queue");
    BasicFrameworkExit();
}

TEST(BasicFramework, RestartReadsTheTraceSettingsAgainAndAnEndDropsLateMessages)
{
    travok::testing::TemporaryFolder temporary;
    ExpectChecksPassInChild([&temporary] { RestartReadsAgainAndDropsLateMessages(temporary.Path()); });
}

}  // namespace
