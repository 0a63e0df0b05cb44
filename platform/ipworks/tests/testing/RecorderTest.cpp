// The recording stand-in of the kit used by the unit tests of the kit's users.
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using Points = IPWorks::RecordingEntryPoints<IPWorks::WebUpload>;
using Calls = std::vector<std::string>;

// Each test starts with the singleton recorder emptied and one WebUpload handle, so the recorded
// lists begin with "Create" and hold only this test's calls.
class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Instance().Clear();
        mHandle = Points::Create(nullptr, nullptr);
    }
    void TearDown() override { Points::Destroy(mHandle); }

    // Passes one value with length 0; the expected "Do 5 A=B" entry shows the recorder reading it
    // as text.
    int Do(int inMethod, const char* inValue)
    {
        void* values[1] = {const_cast<char*>(inValue)};
        int lengths[1] = {0};
        return Points::Do(mHandle, inMethod, 1, values, lengths, nullptr);
    }

    void* mHandle = nullptr;
};

// The expected entries show how each value is typed: 56 points to an int64, 58 is text, 3 carries
// an int in the pointer itself, 35 has index 2, and 999 is recorded as unknown.
TEST_F(RecorderTest, RecordsValuesByTheirKind)
{
    const int64_t one = 1;
    Points::Set(mHandle, 56, 0, &one, 0);
    Points::Set(mHandle, 58, 0, "http://127.0.0.1/", 0);
    Points::Set(mHandle, 3, 0, reinterpret_cast<void*>(intptr_t(6)), 0);
    Points::Set(mHandle, 35, 2, "name", 0);
    Points::Set(mHandle, 999, 0, reinterpret_cast<void*>(intptr_t(6)), 0);
    Points::Get(mHandle, 53, 0, nullptr, nullptr);
    Do(5, "A=B");
    EXPECT_EQ(Recorder::Instance().Calls("WebUpload"),
              (Calls{"Create", "Set 56 int64 1", "Set 58 text http://127.0.0.1/", "Set 3 int 6",
                     "Set 35[2] text name", "Set 999 unknown", "Get 53", "Do 5 A=B"}));
    // All eight entries, Create included, belong to this handle, and another class name has none.
    EXPECT_EQ(Recorder::Instance().CallsOn(mHandle).size(), 8u);
    EXPECT_TRUE(Recorder::Instance().Calls("HTTP").empty());
}

TEST_F(RecorderTest, ScriptedAnswersMatchWholeNumbers)
{
    // The scripted answer matches "Do 5" and not "Do 55", so the method number is compared whole
    // rather than as a prefix.
    Recorder::Instance().Answer("WebUpload", "Do 5", 118, "firewall");
    EXPECT_EQ(Do(5, "x"), 118);
    EXPECT_STREQ(Points::GetLastError(mHandle), "firewall");
    EXPECT_EQ(Do(55, "x"), 0);
    EXPECT_EQ(Points::GetLastErrorCode(mHandle), 0);
    // Scripts what a Get of property 53 returns.
    Recorder::Instance().SetValue("WebUpload", 53, std::string("HTTP/1.1 200 OK"));
    EXPECT_STREQ(static_cast<const char*>(Points::Get(mHandle, 53, 0, nullptr, nullptr)), "HTTP/1.1 200 OK");
    // A read leaves the last error of the call before it.
    EXPECT_EQ(Do(5, "x"), 118);
    Points::Get(mHandle, 53, 0, nullptr, nullptr);
    EXPECT_EQ(Points::GetLastErrorCode(mHandle), 118);
}

// The event scripted for "Do 9" is recorded after the call even though the handle was created
// without a callback, and the call still succeeds.
TEST_F(RecorderTest, ScriptedEventsArriveInsideTheCall)
{
    Recorder::Instance().RaiseDuring("WebUpload", "Do 9", 15,
                                     [](IPWorksKit::EventValues& v) { v.AddInt(40); });
    EXPECT_EQ(Do(9, ""), IPWORKS_OK);  // no callback: nothing to deliver to
    EXPECT_EQ(Recorder::Instance().Calls("WebUpload"), (Calls{"Create", "Do 9 ", "Event 15"}));
}

}  // namespace
