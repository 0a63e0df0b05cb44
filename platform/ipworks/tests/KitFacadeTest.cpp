// The numbered entry points over a typed component: a small component of the test's own, reached
// the way the exported C functions reach the kit's components.
#include "platform/ipworks/KitFacade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using IPWorksKit::MethodCall;

// Gives one property of each value kind, plus methods for settings, events, exceptions and
// answers, so the facade's conversions can be checked without a real component.
class Probe : public IPWorksKit::Component {
public:
    // These numbers are the ids passed to Set and Get; the KitTable test below checks that each
    // has the kind its table entry declares.
    enum : int {
        kURL = 1,
        kTimeout = 2,
        kSize = 3,
        kBody = 4,
        kState = 5,
        kName = 6,
        kAccepted = 7,
        kStatus = 8
    };
    // Method ids for Do.
    enum : int { kConfig = 1, kFetch = 2, kBreak = 3, kJoin = 4 };
    // The id the event handler receives from Fetch.
    enum : int { kCheck = 7 };

    // Each setting is bound by name to a member, so the Config method reads and writes these
    // members; the tests show the names match regardless of case.
    explicit Probe(const IPWorksKit::ComponentSetup& inSetup) : Component(inSetup)
    {
        GetSettings().AddBool("KeepAlive", mKeepAlive);
        GetSettings().AddInt("Retries", mRetries);
        GetSettings().AddText("Agent", mAgent);
    }

    static const IPWorksKit::ComponentTable<Probe>& Table()
    {
        using namespace IPWorksKit;
        // A function-local static, built once on first use and shared by every Probe instance.
        static const ComponentTable<Probe> sTable(
            {
                TextProperty<Probe>(
                    kURL, [](Probe& p, const std::string& v) { return p.mURL = v, p.Succeed(); },
                    [](Probe& p) { return p.mURL; }),
                IntProperty<Probe>(
                    kTimeout,
                    [](Probe& p, int v) {
                        // The check comes before the store, so a refused Set leaves the old value;
                        // the test expects 60 after setting -1.
                        if (v < 0)
                            return p.Fail(IPWORKS_ERROR_INVALID_VALUE, "negative time-out");
                        p.mTimeout = v;
                        return p.Succeed();
                    },
                    [](Probe& p) { return p.mTimeout; }),
                Int64Property<Probe>(
                    kSize, [](Probe& p, int64_t v) { return p.mSize = v, p.Succeed(); },
                    [](Probe& p) { return p.mSize; }),
                BytesProperty<Probe>(
                    kBody, [](Probe& p, const std::string& v) { return p.mBody = v, p.Succeed(); },
                    [](Probe& p) { return p.mBody; }),
                TextProperty<Probe>(kState, nullptr, [](Probe&) { return std::string("ready"); }),
                PropertyEntry<Probe>{kName, IPWorks::ValueKind::kText, nullptr,
                                     [](Probe& p, int index) {
                                         // Only indexes 0 and 1 exist; any other index records an
                                         // error and returns an empty value, which Get shows as ""
                                         // with "no such name" as the last error.
                                         const std::string names[] = {"first", "second"};
                                         if (index < 0 || index > 1) {
                                             p.Fail(IPWORKS_ERROR_INVALID_VALUE, "no such name");
                                             return PropertyValue{};
                                         }
                                         return PropertyValue{names[index], 0};
                                     }},
                IntProperty<Probe>(kAccepted, nullptr, [](Probe& p) { return p.mAccepted; }),
                TextProperty<Probe>(kStatus, nullptr, [](Probe& p) { return p.mStatus; }),
            },
            {
                ConfigMethod<Probe>(kConfig),
                {kFetch, [](Probe& p, MethodCall&) { return p.Fetch(); }},
                {kBreak, [](Probe&, MethodCall&) -> int { throw std::runtime_error("broken"); }},
                {kJoin,
                 [](Probe& p, MethodCall& call) {
                     // The answer goes into the last value slot. With three values and lengths {0,
                     // 5, 0}, Text(0) is "left", Text(1) is the first 5 bytes "right", so slot 2
                     // gets "left+right" and the result is the count, 3.
                     call.Answer(call.Count() - 1, call.Text(0) + "+" + call.Text(1));
                     call.SetResult(call.Count());
                     return p.Succeed();
                 }},
            });
        return sTable;
    }

    // One event with a value of each kind; the handler may accept and rewrite the status.
    int Fetch()
    {
        // Values are indexed in the order they are added, so accept is 0, status 1, the 64-bit
        // value 2 and the bytes 3, which are the slots OnEvent reads and writes.
        IPWorksKit::EventValues values;
        const int accept = values.AddInt(0);
        const int status = values.AddText("unchecked");
        // 1 << 40 is 1099511627776, beyond int range, so it must travel as a 64-bit value.
        values.AddInt64(int64_t(1) << 40);
        // The explicit length of 3 keeps the embedded NUL that a C string would cut off.
        values.AddBytes(std::string("a\0b", 3));
        // A nonzero handler answer aborts before the answers are copied, so mAccepted keeps its
        // -1.
        if (RaiseEvent(kCheck, values) != 0)
            return FailAbortedByEvent();
        // Read back after the event so that what the handler wrote reaches the properties.
        mAccepted = values.IntAt(accept);
        mStatus = values.TextAt(status);
        return Succeed();
    }

    std::string mURL;
    // Stays 60 after a refused negative Set, which the refusal test checks.
    int mTimeout = 60;
    int64_t mSize = 0;
    std::string mBody;
    // -1 means no event answer has been taken yet.
    int mAccepted = -1;
    std::string mStatus;
    bool mKeepAlive = false;
    int mRetries = 0;
    std::string mAgent;
};

using Kit = IPWorksKit::Facade<Probe>;

// What the test's event handler saw and what it answers.
struct Handler {
    // Returned from OnEvent; any nonzero value aborts the operation.
    int answer = 0;
    std::vector<int> ids;
    std::vector<std::string> texts;
    int64_t large = 0;
    std::string bytes;
};

// Matches the callback that Kit::Create takes; the context is the fixture's Handler.
int OnEvent(void* inContext, int inId, int inCount, void** ioValues, int* inLengths, void*)
{
    Handler& handler = *static_cast<Handler*>(inContext);
    handler.ids.push_back(inId);
    // Any count other than 4 is answered with 1, an abort, so the indexes below stay in range.
    if (inCount != 4)
        return 1;
    const char* status = nullptr;
    // The text is read through EventText instead of by casting the slot, because EventText takes
    // the encoding to read it in.
    IPWorksKit::EventText(&ioValues[1], IPWORKS_EVTSTR_READ, &status, IPWORKS_ENCODING_UTF8);
    handler.texts.push_back(status);
    // The 64-bit value arrives by pointer; the bytes arrive as a pointer with their length in
    // inLengths.
    handler.large = *static_cast<const int64_t*>(ioValues[2]);
    handler.bytes.assign(static_cast<const char*>(ioValues[3]), static_cast<std::size_t>(inLengths[3]));
    // An int value travels in the pointer slot itself; writing 1 there is read back as kAccepted.
    ioValues[0] = reinterpret_cast<void*>(intptr_t(1));
    // Allowed only while the event is being delivered; outside one, the same write returns
    // IPWORKS_ERROR_NO_EVENT.
    IPWorksKit::EventText(&ioValues[1], IPWORKS_EVTSTR_WRITE, const_cast<char*>("checked"),
                          IPWORKS_ENCODING_UTF8);
    return handler.answer;
}

class KitFacade : public ::testing::Test {
protected:
    // Each test gets a new component; the name "Probe" is the one the error texts begin with.
    void SetUp() override { mProbe = Kit::Create("Probe", &OnEvent, &mHandler); }
    void TearDown() override { EXPECT_EQ(Kit::Destroy(mProbe), IPWORKS_OK); }

    std::string Text(int inProperty, int inIndex = 0)
    {
        // Null is shown as "(null)" so a missing value can be told apart from an empty text.
        const char* text = static_cast<const char*>(Kit::Get(mProbe, inProperty, inIndex, nullptr, nullptr));
        return text == nullptr ? "(null)" : text;
    }
    int Int(int inProperty)
    {
        // Int properties come back in the returned pointer value itself, not through the out
        // parameters.
        return int(reinterpret_cast<intptr_t>(Kit::Get(mProbe, inProperty, 0, nullptr, nullptr)));
    }
    int Config(const char* inSetting, std::string* outAnswer = nullptr)
    {
        // Slot 0 holds "Name=Value" to write a setting or "Name" to read one; a read puts its
        // answer in slot 1.
        void* values[2] = {const_cast<char*>(inSetting), nullptr};
        int lengths[2] = {0, 0};
        const int result = Kit::Do(mProbe, Probe::kConfig, 2, values, lengths, nullptr);
        if (outAnswer != nullptr)
            *outAnswer = values[1] == nullptr ? "(none)" : static_cast<const char*>(values[1]);
        return result;
    }
    std::string LastError() { return Kit::GetLastError(mProbe); }

    Handler mHandler;
    void* mProbe = nullptr;
};

TEST_F(KitFacade, ValuesOfEveryKindGoInAndComeBack)
{
    ASSERT_NE(mProbe, nullptr);
    // The space goes in and comes back unchanged.
    EXPECT_EQ(Kit::Set(mProbe, Probe::kURL, 0, "http://127.0.0.1/a b", 0), IPWORKS_OK);
    EXPECT_EQ(Text(Probe::kURL), "http://127.0.0.1/a b");
    EXPECT_EQ(Kit::Set(mProbe, Probe::kTimeout, 0, reinterpret_cast<void*>(intptr_t(30)), 0), IPWORKS_OK);
    EXPECT_EQ(Int(Probe::kTimeout), 30);
    const int64_t size = INT64_MAX - 1;
    // An int64 goes in by address, and Get returns null for it, writing the value through its last
    // argument.
    EXPECT_EQ(Kit::Set(mProbe, Probe::kSize, 0, &size, 0), IPWORKS_OK);
    int64_t readSize = 0;
    EXPECT_EQ(Kit::Get(mProbe, Probe::kSize, 0, nullptr, &readSize), nullptr);
    EXPECT_EQ(readSize, INT64_MAX - 1);
    // A nonzero length keeps the embedded NUL; the length 0 used for text means the value ends at
    // its first NUL.
    EXPECT_EQ(Kit::Set(mProbe, Probe::kBody, 0, "x\0y", 3), IPWORKS_OK);
    int length = 0;
    const char* body = static_cast<const char*>(Kit::Get(mProbe, Probe::kBody, 0, &length, nullptr));
    EXPECT_EQ(std::string(body, std::size_t(length)), std::string("x\0y", 3));
    EXPECT_EQ(Text(Probe::kName, 1), "second");
    EXPECT_EQ(Kit::GetLastErrorCode(mProbe), IPWORKS_OK);
}

TEST_F(KitFacade, NullTextIsEmptyAndNullNumberIsRefused)
{
    ASSERT_EQ(Kit::Set(mProbe, Probe::kURL, 0, "old", 0), IPWORKS_OK);
    // A null text clears the property to an empty one, but a null int64 has nothing to read and is
    // refused.
    EXPECT_EQ(Kit::Set(mProbe, Probe::kURL, 0, nullptr, 0), IPWORKS_OK);
    EXPECT_EQ(Text(Probe::kURL), "");
    EXPECT_EQ(Kit::Set(mProbe, Probe::kSize, 0, nullptr, 0), IPWORKS_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastError(), "No value for Probe property 3");
}

TEST_F(KitFacade, RefusalsNameWhatWasRefused)
{
    EXPECT_EQ(Kit::Set(mProbe, 99, 0, "x", 0), IPWORKS_ERROR_UNKNOWN_PROPERTY);
    EXPECT_EQ(LastError(), "Probe: unknown property 99");
    EXPECT_EQ(Kit::Get(mProbe, 99, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(Kit::GetLastErrorCode(mProbe), IPWORKS_ERROR_UNKNOWN_PROPERTY);
    EXPECT_EQ(Kit::Do(mProbe, 42, 0, nullptr, nullptr, nullptr), IPWORKS_ERROR_UNKNOWN_METHOD);
    EXPECT_EQ(LastError(), "Probe: unknown method 42");
    EXPECT_EQ(Kit::Set(mProbe, Probe::kState, 0, "busy", 0), IPWORKS_ERROR_READ_ONLY);
    EXPECT_EQ(LastError(), "Probe property 5 is read-only");
    // -1 passes as a pointer value, so the setter sees a negative int and refuses it.
    EXPECT_EQ(Kit::Set(mProbe, Probe::kTimeout, 0, reinterpret_cast<void*>(intptr_t(-1)), 0),
              IPWORKS_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastError(), "negative time-out");
    EXPECT_EQ(Int(Probe::kTimeout), 60);
    EXPECT_EQ(Text(Probe::kName, 5), "");
    EXPECT_EQ(LastError(), "no such name");
    // A good read leaves the last error; a later good Set clears it.
    EXPECT_EQ(Text(Probe::kState), "ready");
    EXPECT_EQ(LastError(), "no such name");
    EXPECT_EQ(Kit::Set(mProbe, Probe::kURL, 0, "http://127.0.0.1/", 0), IPWORKS_OK);
    EXPECT_EQ(Kit::GetLastErrorCode(mProbe), IPWORKS_OK);
    EXPECT_EQ(LastError(), "");
}

TEST_F(KitFacade, ExceptionsInsideTheKitBecomeResultCodes)
{
    // The std::runtime_error from kBreak is caught and becomes IPWORKS_ERROR_INTERNAL, its message
    // prefixed with the component name.
    EXPECT_EQ(Kit::Do(mProbe, Probe::kBreak, 0, nullptr, nullptr, nullptr), IPWORKS_ERROR_INTERNAL);
    EXPECT_EQ(LastError(), "Probe: broken");
}

TEST_F(KitFacade, MethodValuesAnswerAndResult)
{
    void* values[3] = {const_cast<char*>("left"), const_cast<char*>("right-and-more"), nullptr};
    int lengths[3] = {0, 5, 0};
    int64_t result = 0;
    EXPECT_EQ(Kit::Do(mProbe, Probe::kJoin, 3, values, lengths, &result), IPWORKS_OK);
    EXPECT_STREQ(static_cast<const char*>(values[2]), "left+right");
    EXPECT_EQ(result, 3);
}

TEST_F(KitFacade, ConfigurationTextsSetAndReadSettings)
{
    std::string answer;
    // A bool setting accepts "true" and "0", and reads back as "True" or "False".
    EXPECT_EQ(Config("keepalive=true"), IPWORKS_OK);
    EXPECT_EQ(Config("KeepAlive", &answer), IPWORKS_OK);
    EXPECT_EQ(answer, "True");
    EXPECT_EQ(Config("KeepAlive=0"), IPWORKS_OK);
    EXPECT_EQ(Config("KEEPALIVE", &answer), IPWORKS_OK);
    EXPECT_EQ(answer, "False");
    EXPECT_EQ(Config("Retries=12"), IPWORKS_OK);
    EXPECT_EQ(Config("Retries", &answer), IPWORKS_OK);
    EXPECT_EQ(answer, "12");
    // Only the first '=' separates name from value, so the value may hold more of them.
    EXPECT_EQ(Config("Agent=a=b"), IPWORKS_OK);
    EXPECT_EQ(Config("Agent", &answer), IPWORKS_OK);
    EXPECT_EQ(answer, "a=b");
}

TEST_F(KitFacade, ConfigurationRefusesUnknownNamesAndBadValues)
{
    EXPECT_EQ(Config("NoSuchThing=1"), IPWORKS_ERROR_UNKNOWN_SETTING);
    EXPECT_EQ(LastError(), "Probe: Unknown setting: NoSuchThing");
    // Each bad value is refused, and the last error reflects the last one, "Retries=" with its
    // empty value.
    for (const char* bad : {"KeepAlive=maybe", "Retries=12x", "Retries="}) {
        EXPECT_EQ(Config(bad), IPWORKS_ERROR_INVALID_VALUE) << bad;
    }
    EXPECT_EQ(LastError(), "Probe: Invalid value for Retries: ");
    std::string answer;
    EXPECT_EQ(Config("Retries", &answer), IPWORKS_OK);
    // The refused writes left Retries at its starting 0.
    EXPECT_EQ(answer, "0");
}

TEST_F(KitFacade, EventsCarryValuesAndTakeAnswersBack)
{
    EXPECT_EQ(Kit::Do(mProbe, Probe::kFetch, 0, nullptr, nullptr, nullptr), IPWORKS_OK);
    // One Fetch raises exactly one event.
    EXPECT_EQ(mHandler.ids, std::vector<int>{Probe::kCheck});
    EXPECT_EQ(mHandler.texts, std::vector<std::string>{"unchecked"});
    EXPECT_EQ(mHandler.large, int64_t(1) << 40);
    EXPECT_EQ(mHandler.bytes, std::string("a\0b", 3));
    EXPECT_EQ(Int(Probe::kAccepted), 1);
    EXPECT_EQ(Text(Probe::kStatus), "checked");
}

TEST_F(KitFacade, AnEventHandlerCanAbortTheOperation)
{
    mHandler.answer = 1;
    EXPECT_EQ(Kit::Do(mProbe, Probe::kFetch, 0, nullptr, nullptr, nullptr), IPWORKS_ERROR_ABORTED_BY_EVENT);
    EXPECT_EQ(LastError(), "Probe: the operation was aborted by an event handler");
    // The abort came before the answers were copied, so kAccepted keeps its starting -1.
    EXPECT_EQ(Int(Probe::kAccepted), -1);
}

TEST(KitEventText, WritesOnlyWhileAnEventIsDelivered)
{
    void* entry = const_cast<char*>("text");
    const char* read = nullptr;
    EXPECT_EQ(IPWorksKit::EventText(&entry, IPWORKS_EVTSTR_READ, &read, IPWORKS_ENCODING_UTF8), IPWORKS_OK);
    EXPECT_STREQ(read, "text");
    EXPECT_EQ(
        IPWorksKit::EventText(&entry, IPWORKS_EVTSTR_WRITE, const_cast<char*>("x"), IPWORKS_ENCODING_UTF8),
        IPWORKS_ERROR_NO_EVENT);
    // Encoding 2 and operation 7 are not recognized and are refused as invalid values.
    EXPECT_EQ(IPWorksKit::EventText(&entry, IPWORKS_EVTSTR_READ, &read, 2), IPWORKS_ERROR_INVALID_VALUE);
    EXPECT_EQ(IPWorksKit::EventText(&entry, 7, &read, IPWORKS_ENCODING_UTF8), IPWORKS_ERROR_INVALID_VALUE);
}

TEST(KitTable, KindsAreCheckedAgainstTheNumbers)
{
    constexpr IPWorks::PropertyKind kinds[] = {
        {Probe::kURL, IPWorks::ValueKind::kText},     {Probe::kTimeout, IPWorks::ValueKind::kInt},
        {Probe::kSize, IPWorks::ValueKind::kInt64},   {Probe::kBody, IPWorks::ValueKind::kBytes},
        {Probe::kState, IPWorks::ValueKind::kText},   {Probe::kName, IPWorks::ValueKind::kText},
        {Probe::kAccepted, IPWorks::ValueKind::kInt}, {Probe::kStatus, IPWorks::ValueKind::kText},
    };
    // kURL through kStatus are checked against the kinds the table declares.
    EXPECT_TRUE(Probe::Table().MatchesKinds(kinds));
    // kSize is an Int64 property, so listing it as kInt makes the match fail.
    constexpr IPWorks::PropertyKind wrong[] = {{Probe::kSize, IPWorks::ValueKind::kInt}};
    EXPECT_FALSE(Probe::Table().MatchesKinds(wrong));
}

}  // namespace
