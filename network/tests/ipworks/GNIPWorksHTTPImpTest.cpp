// The HTTP implementation's own rules: status lines, the kit-code table, the error check and query
// texts as tables, and the kit calls of its requests and settings over the recording kit.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNIPWorksHTTPCreation.h"
#include "network/ipworks/GNIPWorksHTTPQuery.h"
#include "network/ipworks/GNIPWorksHTTPStatus.h"
#include "network/tests/NetworkTestFailure.h"
#include "network/tests/NetworkTestText.h"
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"
#include "testing/ScopedVariable.h"
#include "testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using travok::testing::TemporaryFolder;
using RecordedHTTP = IPWorks::Recording<IPWorks::HTTP>;
using RecordedWebUpload = IPWorks::Recording<IPWorks::WebUpload>;
using Calls = std::vector<std::string>;

// --- status lines ----------------------------------------------------------------------------

struct StatusLineCase {
    // Becomes the gtest case name through the instantiation's name generator, so each row's name
    // must be unique and made only of letters, digits or underscores.
    const char* name;
    std::string line;
    // What the parser is expected to return. Every false row also expects all three outputs at
    // their sentinels, so a refused line writes nothing.
    bool parsed;
    // The version as Utf8 renders it, with six fraction digits: HTTP/1.1 gives "1.100000" and
    // HTTP/2 gives "2.000000".
    const char* version;
    int code;
    // The expected reason. "unchanged" means the line carries none and the parser leaves the
    // reason as it was, even though it wrote the version and the code.
    std::string reason;
};

class StatusLine : public ::testing::TestWithParam<StatusLineCase> {};

// Presets every output with a sentinel ("unchanged" for both texts, -1 for the code), so a case
// can tell an output the parser left alone from one it wrote. Both the parameterized test and the
// comma-locale test use it.
void ExpectStatusLine(const StatusLineCase& c)
{
    GString version("unchanged");
    int code = -1;
    GString reason("unchanged");
    // The line reaches the parser as a GBuffer built from its C string. The return value must
    // equal parsed, and the outputs are checked even when the parse fails.
    EXPECT_EQ(GNParseHTTPStatusLine(GBuffer(c.line.c_str()), version, code, reason), c.parsed);
    EXPECT_EQ(Utf8(version), c.version);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(Utf8(reason), c.reason);
}

TEST_P(StatusLine, IsReadAsTheKitWritesIt)
{
    ExpectStatusLine(GetParam());
}

// Rows worth tracing: a 300-character reason comes back cut to 255; a reason ends at a '*'; codes
// outside 100 to 599 are refused. A version must be plain digits with an optional fraction of
// digits, so exponents, signs, nan, inf, hex and a bare point are all refused. A long fraction
// such as 1.10000000000000000000001 still parses and prints as 1.100000. The first row is reused
// by the comma-locale test.
const StatusLineCase kStatusLines[] = {
    {"Ok", "HTTP/1.1 200 OK", true, "1.100000", 200, "OK"},
    {"NoReason", "HTTP/1.0 404", true, "1.000000", 404, "unchanged"},
    {"ReasonWithSpaces", "HTTP/1.1 500 Internal Server Error", true, "1.100000", 500,
     "Internal Server Error"},
    {"ReasonEndsAtAStar", "HTTP/1.1 302 Found*rest", true, "1.100000", 302, "Found"},
    {"WholeNumberVersion", "HTTP/2 503 Busy", true, "2.000000", 503, "Busy"},
    {"LongReasonIsCut", "HTTP/1.1 418 " + std::string(300, 'r'), true, "1.100000", 418,
     std::string(255, 'r')},
    {"OldVersion", "HTTP/0.9 200 OK", false, "unchanged", -1, "unchanged"},
    {"CodeTooSmall", "HTTP/1.1 99 Low", false, "unchanged", -1, "unchanged"},
    {"CodeTooLarge", "HTTP/1.1 600 High", false, "unchanged", -1, "unchanged"},
    {"NoCode", "HTTP/1.1 OK", false, "unchanged", -1, "unchanged"},
    {"NotHTTP", "ICY 200 OK", false, "unchanged", -1, "unchanged"},
    {"Empty", "", false, "unchanged", -1, "unchanged"},
    // Only digits with a fraction of digits make a version.
    {"ExponentVersion", "HTTP/1e300 200 OK", false, "unchanged", -1, "unchanged"},
    {"ExponentAfterTheFraction", "HTTP/1.1e2 200 OK", false, "unchanged", -1, "unchanged"},
    {"NanVersion", "HTTP/nan 200 OK", false, "unchanged", -1, "unchanged"},
    {"InfVersion", "HTTP/inf 200 OK", false, "unchanged", -1, "unchanged"},
    {"InfinityVersion", "HTTP/INFINITY 200 OK", false, "unchanged", -1, "unchanged"},
    {"HexadecimalVersion", "HTTP/0x1p3 200 OK", false, "unchanged", -1, "unchanged"},
    {"SignedVersion", "HTTP/+1.1 200 OK", false, "unchanged", -1, "unchanged"},
    {"PointWithoutFraction", "HTTP/1. 200 OK", false, "unchanged", -1, "unchanged"},
    {"VersionTooLongToWrite", "HTTP/" + std::string(60, '9') + ".0 200 OK", false, "unchanged", -1,
     "unchanged"},
    {"VersionBeyondDouble", "HTTP/" + std::string(400, '9') + " 200 OK", false, "unchanged", -1, "unchanged"},
    {"LongFraction", "HTTP/1.10000000000000000000001 200 OK", true, "1.100000", 200, "OK"},
};

// Makes one test per table row, named by the row's name field through the lambda.
INSTANTIATE_TEST_SUITE_P(Lines, StatusLine, ::testing::ValuesIn(kStatusLines),
                         [](const ::testing::TestParamInfo<StatusLineCase>& info) {
                             return info.param.name;
                         });

// A locale whose decimal point is a comma, made for the test (the system has only C and POSIX).
class CommaLocale : public ::testing::Test {
protected:
    // Runs once for the suite. It writes an LC_NUMERIC definition with a comma decimal point and a
    // dot thousands separator, then compiles it with localedef into the temporary folder. The
    // command's result and output are discarded; SetUp skips each test instead when the locale
    // cannot be selected.
    static void SetUpTestSuite()
    {
        // Owned through a static pointer so the folder lives across every fixture of the suite. It
        // is deleted in TearDownTestSuite.
        sFolder = new TemporaryFolder("travok-locale");
        const std::string source = sFolder->File("comma");
        std::ofstream(source)
            << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n";
        const std::string command = "localedef -c -i '" + source + "' -f UTF-8 '"
                                    + sFolder->File("xx_COMMA.UTF-8") + "' >/dev/null 2>&1";
        std::system(command.c_str());
    }
    static void TearDownTestSuite() { delete sFolder; }
    void SetUp() override
    {
        // Queries the current LC_NUMERIC name and copies it into a std::string, because the
        // pointer setlocale returns may be overwritten by the next setlocale call.
        mNumericLocale = std::setlocale(LC_NUMERIC, nullptr);
        // LOCPATH already points at the temporary folder, since mLocales is initialised when the
        // fixture is constructed, before SetUp runs. The name is therefore looked up there.
        if (std::setlocale(LC_NUMERIC, "xx_COMMA.UTF-8") == nullptr)
            GTEST_SKIP() << "localedef could not make a locale";
        // Guard: the tests below only mean something if numbers are now written with a comma.
        ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
    }
    // Restores the saved numeric locale, so tests that run later in the process read and write
    // numbers as before.
    void TearDown() override { std::setlocale(LC_NUMERIC, mNumericLocale.c_str()); }

    static TemporaryFolder* sFolder;
    // Sets LOCPATH for the fixture's lifetime. It reads sFolder, which SetUpTestSuite creates
    // before any fixture is constructed.
    const travok::testing::ScopedVariable mLocales{"LOCPATH", sFolder->Path()};
    std::string mNumericLocale;
};

// Stays null until SetUpTestSuite runs.
TemporaryFolder* CommaLocale::sFolder = nullptr;

// Under a comma decimal point, the status line must still parse exactly as the C locale row
// expects. Integer settings must still reach the kit digit for digit: with this locale's grouping,
// 12288 written through the locale could read "12.288" and miss the texts searched below.
TEST_F(CommaLocale, StatusLinesAndSettingsDoNotChange)
{
    ExpectStatusLine(kStatusLines[0]);
    // The recorder is shared by every test, so earlier calls are cleared before this object is
    // made.
    Recorder::Instance().Clear();
    // The template arguments choose the recording components. The first flag is the mime choice,
    // as in HTTPImpCalls::Make.
    std::unique_ptr<GNHTTPImp> http(GNIPWorksCreateHTTP<RecordedHTTP, RecordedWebUpload>(false, false));
    http->SetSSLEnabledProtocols(12288);
    http->SetChunkSize(1048576);
    GBuffer answer;
    // The settings texts are written only when a request is made, so a Get is needed before they
    // appear in the recorded calls.
    http->Get(answer, nullptr);
    const Calls calls = Recorder::Instance().Calls("HTTP");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Do 3 SSLEnabledProtocols=12288"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Do 3 ChunkSize=1048576"), calls.end());
}

// --- kit codes and the error check -----------------------------------------------------------

struct KitCodeCase {
    // The kit's code, as the HTTP component reports it.
    int32 code;
    // Whether the client had asked to interrupt. In this table it changes the result only for 301.
    bool interrupted;
    // The network error ID the mapping must return.
    int32 id;
};

class KitCodeMapping : public ::testing::TestWithParam<KitCodeCase> {};

TEST_P(KitCodeMapping, GivesTheNetworkError)
{
    EXPECT_EQ(GNIPWorksHTTPErrorID(GetParam().code, GetParam().interrupted), GetParam().id);
}

// Several codes share one error: 135 and 10035 both give kWouldBlock, 107 and 1119 the local-host
// error, 201 and 301 a timeout. 301 becomes kCanceledByClient only when interrupted, while 151
// stays a protocol error either way. Codes the table lacks, such as 103, 280 and 9999, give
// kInternal.
const KitCodeCase kKitCodes[] = {
    {100, false, GNErrorID::kCannotChangeRemotePortWhileConnecting},
    {101, false, GNErrorID::kCannotChangeRemoteHostWhileConnecting},
    {102, false, GNErrorID::kInvalidServerName},
    {104, false, GNErrorID::kAlreadyConnected},
    {106, false, GNErrorID::kCannotChangeLocalPortWhileConnecting},
    {107, false, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {109, false, GNErrorID::kMustBeActive},
    {112, false, GNErrorID::kCannotChangeMaxLineLengthWhileConnecting},
    {116, false, GNErrorID::kRemotePortZero},
    {117, false, GNErrorID::kCannotChangeUseConnectionWhileActive},
    {118, false, GNErrorID::kFirewallError},
    {135, false, GNErrorID::kWouldBlock},
    {143, false, GNErrorID::kBusyPerformingAction},
    {151, false, GNErrorID::kHTTPProtocolError},
    {152, false, GNErrorID::kCannotDetermineServerAddress},
    {153, false, GNErrorID::kInvalidURLScheme},
    {155, false, GNErrorID::kRangeNotSupported},
    {156, false, GNErrorID::kInvalidCookieIndex},
    {201, false, GNErrorID::kOperationTimedOut},
    {211, false, GNErrorID::kImpossibleInPresentState},
    {212, false, GNErrorID::kImpossibleWhileConnected},
    {213, false, GNErrorID::kImpossibleWhileListening},
    {301, false, GNErrorID::kOperationTimedOut},
    {301, true, GNErrorID::kCanceledByClient},
    {302, false, GNErrorID::kCannotOpenAttachedFile},
    {303, false, GNErrorID::kCannotOpenFile},
    {443, false, GNErrorID::kCannotConvertToCodePage},
    {1105, false, GNErrorID::kAlreadyConnecting},
    {1117, false, GNErrorID::kConnectFirst},
    {1119, false, GNErrorID::kCannotChangeLocalHostWhileConnecting},
    {1120, false, GNErrorID::kDroppedByRemoteHost},
    {10004, false, GNErrorID::kInterruptedSystemCall},
    {10009, false, GNErrorID::kBadFileNumber},
    {10013, false, GNErrorID::kNoDataConnectionRights},
    {10014, false, GNErrorID::kCannotResolveServerAddress},
    {10022, false, GNErrorID::kInvalidCommandArgument},
    {10024, false, GNErrorID::kTooManyOpenFiles},
    {10035, false, GNErrorID::kWouldBlock},
    {10054, false, GNErrorID::kConnectionReset},
    {10061, false, GNErrorID::kConnectionRefused},
    {10071, false, GNErrorID::kTooManyRemoteLevels},
    {10091, false, GNErrorID::kNetworkSubsystemUnavailable},
    {10092, false, GNErrorID::kWinsockVersionOutOfRange},
    {10093, false, GNErrorID::kWinsockNotLoaded},
    {11001, false, GNErrorID::kHostNotFound},
    {11004, false, GNErrorID::kNoAddressForName},
    {103, false, GNErrorID::kInternal},
    {280, false, GNErrorID::kInternal},
    {9999, false, GNErrorID::kInternal},
    {151, true, GNErrorID::kHTTPProtocolError},
};

INSTANTIATE_TEST_SUITE_P(Table, KitCodeMapping, ::testing::ValuesIn(kKitCodes),
                         [](const ::testing::TestParamInfo<KitCodeCase>& info) {
                             // Adds "Interrupted" to the name so the two 301 rows and the two 151
                             // rows get distinct names, e.g. Code301 and Code301Interrupted.
                             return "Code" + std::to_string(info.param.code)
                                    + (info.param.interrupted ? "Interrupted" : "");
                         });

// One call of the error check, with the result it returned, the kit's last code and text, and
// whether an interrupt was asked.
struct CheckCase {
    const char* name;
    int32 result;
    int32 lastCode;
    const char* lastText;
    bool interrupted;
    // A row with 0 expects no exception; a row that throws anyway fails on the ID comparison in
    // the catch.
    int32 id;  // 0: passes
    // The first detail of the thrown failure. Empty means no detail or an empty first one.
    const char* argument;
};

class ErrorCheck : public ::testing::TestWithParam<CheckCase> {};

// With no exception the row must expect 0; with one, both its ID and its first detail are
// compared.
TEST_P(ErrorCheck, PassesOrThrowsTheMappedError)
{
    const CheckCase& c = GetParam();
    try {
        GNIPWorksCheckHTTPResult(c.result, c.lastCode, GString(c.lastText), c.interrupted);
        EXPECT_EQ(c.id, 0);
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), c.id);
        const GTable<GString> details = failure.GetDetails();
        // Empty details compare as an empty string, so a row with an empty argument also accepts a
        // failure that carries no details.
        EXPECT_EQ(details.IsEmpty() ? std::string() : Utf8(details[0]), c.argument);
    }
}

// With a zero result, a bracketed code in the text counts only when the last code is nonzero. With
// last code 0 the text is stale and the check passes; with last code 1 the "[10035]" in the text
// decides, giving kWouldBlock. A nonzero last code with no bracketed code passes. For 303 the
// text's start picks open or write, and the detail is the text after "Could not open/write file ".
// An unknown code's detail is the code itself.
const CheckCase kChecks[] = {
    {"Success", 0, 0, "", false, 0, ""},
    {"StaleTextOfAnEarlierCall", 0, 0, "Failed [10061] Connection refused", false, 0, ""},
    {"CodeInTheCurrentText", 0, 10061, "Failed [10061] Connection refused", false,
     GNErrorID::kConnectionRefused, ""},
    {"WouldBlock", 0, 1, "Operation would block [10035]", false, GNErrorID::kWouldBlock, ""},
    {"CurrentFailureWithoutCode", 0, 5, "something", false, 0, ""},
    {"HTTPStatus", 151, 151, "404 Not Found", false, GNErrorID::kHTTPProtocolError, "404 Not Found"},
    {"Timeout", 301, 301, "Timeout", false, GNErrorID::kOperationTimedOut, ""},
    // Which file, and why: a full descriptor table, a folder that may not be written.
    {"ResponseFileNotOpened", 303, 303, "Could not open file /d/r.pdf: Too many open files", false,
     GNErrorID::kCannotOpenFile, "/d/r.pdf: Too many open files"},
    // Opened and written, but its data did not reach the file system: no failure to open it.
    {"ResponseFileNotWritten", 303, 303,
     "Could not write file /d/r.pdf: its data did not reach the file system at its close: Disk quota "
     "exceeded",
     false, GNErrorID::kCannotWriteLocalFile,
     "/d/r.pdf: its data did not reach the file system at its close: Disk quota exceeded"},
    {"Interrupted", 301, 301, "Operation interrupted", true, GNErrorID::kCanceledByClient, ""},
    {"UnknownCode", 9999, 9999, "?", false, GNErrorID::kInternal, "9999"},
};

// The message that reaches the user names the file and why it could not be written there.
TEST(ErrorCheck, AResponseFileThatCannotBeOpenedIsNamedWithItsCause)
{
    // Registers the message texts before a message is formatted from the failure's ID and details.
    GNException::RegisterMessages();
    try {
        GNIPWorksCheckHTTPResult(303, 303, GString("Could not open file /d/r.pdf: Too many open files"),
                                 false);
        FAIL() << "no failure";
    } catch (const GNException& failure) {
        // The formatted message rebuilds the kit's text from the ID's message and the file detail.
        EXPECT_EQ(Utf8(failure.GetMessageString()), "Could not open file /d/r.pdf: Too many open files");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ErrorCheck, ::testing::ValuesIn(kChecks),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// --- query texts -----------------------------------------------------------------------------

struct QueryCase {
    const char* name;
    // The URL as the caller gives it, possibly with its own query.
    const char* url;
    // Name and value pairs, appended in this order.
    std::vector<std::pair<const char*, const char*>> parameters;
    const char* expected;
};

class QueryAppending : public ::testing::TestWithParam<QueryCase> {};

// Builds the parameter table in row order and compares the whole resulting URL text.
TEST_P(QueryAppending, FollowsTheURLsOwnQuery)
{
    GTable<GBufferPair> parameters;
    for (const auto& [name, value] : GetParam().parameters)
        parameters.Append(GBufferPair(GBuffer(name), GBuffer(value)));
    const GBuffer url = GNIPWorksURLWithQuery(GBuffer(GetParam().url), parameters);
    EXPECT_EQ(std::string(url.GetCString()), GetParam().expected);
}

const QueryCase kQueries[] = {
    {"NoQuestionMark", "http://h/p", {{"a", "1"}, {"b", "2"}}, "http://h/p?a=1&b=2"},
    {"EndsWithAmpersand", "http://h/p?x=0&", {{"a", "1"}, {"b", "2"}}, "http://h/p?x=0&a=1&b=2"},
    {"HasAQuery", "http://h/p?x=0", {{"a", "1"}, {"b", "2"}}, "http://h/p?x=0&a=1&b=2"},
    {"EndsWithQuestionMark", "http://h/p?", {{"a", "1"}}, "http://h/p?&a=1"},
    {"NoParameters", "http://h/p", {}, "http://h/p"},
    {"EncodedValuesAreNotEncodedAgain",
     "http://h/p",
     {{"path", "a%2Fb"}, {"q", "x%20y"}},
     "http://h/p?path=a%2Fb&q=x%20y"},
    {"BytesAreCopiedAsTheyAre", "http://h/p", {{"n m", "a&b=c"}}, "http://h/p?n m=a&b=c"},
    {"UnreservedStay", "http://h/p", {{"k", "A-z_0.9~"}}, "http://h/p?k=A-z_0.9~"},
};

// One test per row, named by its name field.
INSTANTIATE_TEST_SUITE_P(Cases, QueryAppending, ::testing::ValuesIn(kQueries),
                         [](const ::testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

// --- kit calls of requests and settings ------------------------------------------------------

class HTTPImpCalls : public ::testing::Test {
protected:
    // Clears the shared recorder so each test sees only its own calls.
    void SetUp() override { Recorder::Instance().Clear(); }

    // Builds the implementation on the recording components, then clears again so construction's
    // own calls are not in the lists. With inMime true, a Post runs on the WebUpload component, as
    // the later tests show.
    std::unique_ptr<GNHTTPImp> Make(bool inMime)
    {
        std::unique_ptr<GNHTTPImp> http(GNIPWorksCreateHTTP<RecordedHTTP, RecordedWebUpload>(inMime, false));
        Recorder::Instance().Clear();
        return http;
    }
    // The recorded calls on the component from the first one that starts with inFrom.
    static Calls From(const Calls& inCalls, const std::string& inFrom)
    {
        for (auto call = inCalls.begin(); call != inCalls.end(); ++call) {
            if (call->compare(0, inFrom.size(), inFrom) == 0)
                return Calls(call, inCalls.end());
        }
        return Calls();
    }
    // Matches a whole call text exactly, not a prefix.
    static bool Has(const Calls& inCalls, const std::string& inCall)
    {
        return std::find(inCalls.begin(), inCalls.end(), inCall) != inCalls.end();
    }
};

// The exact list pins the order: the URL with its query first, then reads from the component, then
// headers, timeout and the other values (those never set are written as well), then the "Do 3"
// setting texts, and the request with the full URL last. Any added, missing or reordered call
// fails this test.
TEST_F(HTTPImpCalls, GetWritesItsSettingsJustBeforeTheRequest)
{
    auto http = Make(false);
    http->SetURL("http://127.0.0.1:1/p");
    GTable<GBufferPair> query;
    query.Append(GBufferPair("a", "1"));
    http->SetQueryParameters(query);
    http->SetAuthorization(6, "Bearer t");
    http->SetExtraHeaders("X-A: 1");
    http->SetTimeout(30);
    GBuffer answer;
    http->Get(answer, nullptr);
    EXPECT_EQ(
        Recorder::Instance().Calls("HTTP"),
        (Calls{"Do 12", "Set 57 text http://127.0.0.1:1/p?a=1",
               "Get 59",  // the connection's parts, kept for keep-alive
               "Get 61", "Get 60", "Set 29 text X-A: 1", "Set 53 int 30", "Set 39 int 8080", "Set 40 text ",
               "Set 42 text ", "Set 38 text ", "Set 5 int 6", "Set 4 text Bearer t", "Do 3 UseIPv6=0",
               "Do 3 EncodeURL=true", "Do 3 KeepAlive=false", "Do 3 UseInternalSecurityAPI=false",
               "Do 3 UseChunkedEncoding=false", "Do 6 http://127.0.0.1:1/p?a=1"}));
}

// Both requests carry the bare URL even though a query was set; only the Get path appends it.
TEST_F(HTTPImpCalls, PutAndDeleteLeaveTheQueryOut)
{
    auto http = Make(false);
    http->SetURL("http://127.0.0.1:1/p");
    GTable<GBufferPair> query;
    query.Append(GBufferPair("a", "1"));
    http->SetQueryParameters(query);
    GBuffer answer;
    http->Put(answer, nullptr);
    http->Delete(answer, nullptr);
    const Calls calls = Recorder::Instance().Calls("HTTP");
    EXPECT_TRUE(Has(calls, "Do 10 http://127.0.0.1:1/p"));
    EXPECT_TRUE(Has(calls, "Do 4 http://127.0.0.1:1/p"));
}

// The request runs in three rounds. With no body and no fields, no call starts with "Set 7". Form
// fields then become one body joined by '&', and the caller's encoding is sent unchanged. Finally
// ResetRequest drops the fields but keeps the query.
TEST_F(HTTPImpCalls, PlainPostWithoutBodySendsNoContentTypeAndFormFieldsAreOneBody)
{
    auto http = Make(false);
    http->SetURL("http://127.0.0.1:1/p");
    GBuffer answer;
    http->Post(answer, nullptr);
    Calls calls = Recorder::Instance().Calls("HTTP");
    // Narrows to the calls from "Do 12" on; the loop after it checks that no call at all starts
    // with "Set 7".
    EXPECT_FALSE(Has(From(calls, "Do 12"), "Set 7 text application/x-www-form-urlencoded"));
    for (const std::string& call : calls)
        EXPECT_NE(call.compare(0, 5, "Set 7"), 0) << call;

    Recorder::Instance().Clear();
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair("name", "a%20b"));
    fields.Append(GBufferPair("x", "1%262"));
    http->SetFormFields(fields);
    http->Post(answer, nullptr);
    calls = Recorder::Instance().Calls("HTTP");
    EXPECT_TRUE(Has(calls, "Set 7 text application/x-www-form-urlencoded"));
    EXPECT_TRUE(Has(calls, "Set 34 bytes name=a%20b&x=1%262"));  // the caller's encoding, once

    // ResetRequest forgets the fields but keeps the query.
    Recorder::Instance().Clear();
    GTable<GBufferPair> query;
    query.Append(GBufferPair("q", "1"));
    http->SetQueryParameters(query);
    http->ResetRequest();
    http->Post(answer, nullptr);
    http->Get(answer, nullptr);
    calls = Recorder::Instance().Calls("HTTP");
    EXPECT_FALSE(Has(calls, "Set 7 text application/x-www-form-urlencoded"));
    EXPECT_TRUE(Has(calls, "Do 6 http://127.0.0.1:1/p?q=1"));
}

// Only the scheme number is sent. No call may start with the three prefixes. The space in "Set 4 "
// keeps it from matching "Set 40" and "Set 42", which every Get writes, as the exact list in the
// first request test shows.
TEST_F(HTTPImpCalls, SchemeThreeSendsOnlyTheScheme)
{
    auto http = Make(false);
    http->SetAuthorization(3, "ignored");
    http->SetUser("user");
    GBuffer answer;
    http->Get(answer, nullptr);
    const Calls calls = Recorder::Instance().Calls("HTTP");
    EXPECT_TRUE(Has(calls, "Set 5 int 3"));
    for (const std::string& call : calls) {
        for (const char* property : {"Set 62", "Set 33", "Set 4 "})
            EXPECT_NE(call.compare(0, std::string(property).size(), property), 0) << call;
    }
}

// A nonzero chunk size turns chunked encoding on and writes the size, and the IP version appears
// as UseIPv6=2. On the second Get, chunk size 0 turns chunked encoding off and writes no size.
// Protocols 0 writes the earlier 3072 again, so 0 leaves that setting as it was.
TEST_F(HTTPImpCalls, SettingsTextsChangeOnlyWhenAsked)
{
    auto http = Make(false);
    http->SetChunkSize(4096);
    http->SetSSLEnabledProtocols(3072);
    http->SetIPVersion(2);
    GBuffer answer;
    http->Get(answer, nullptr);
    Calls calls = Recorder::Instance().Calls("HTTP");
    EXPECT_TRUE(Has(calls, "Do 3 UseChunkedEncoding=true"));
    EXPECT_TRUE(Has(calls, "Do 3 ChunkSize=4096"));
    EXPECT_TRUE(Has(calls, "Do 3 SSLEnabledProtocols=3072"));
    EXPECT_TRUE(Has(calls, "Do 3 UseIPv6=2"));

    Recorder::Instance().Clear();
    http->SetChunkSize(0);
    http->SetSSLEnabledProtocols(0);
    http->Get(answer, nullptr);
    calls = Recorder::Instance().Calls("HTTP");
    EXPECT_TRUE(Has(calls, "Do 3 UseChunkedEncoding=false"));
    EXPECT_FALSE(Has(calls, "Do 3 ChunkSize=4096"));
    EXPECT_TRUE(Has(calls, "Do 3 SSLEnabledProtocols=3072"));
}

// ProcessEvents sets the wait to 0 before "Do 5". The next request writes 20 back, so the zero
// wait lasts only until then.
TEST_F(HTTPImpCalls, ProcessEventsLetsTheKitWaitNotAtAllUntilTheNextRequest)
{
    auto http = Make(false);
    http->ProcessEvents();
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"), (Calls{"Do 3 SelectWaitMillis=0", "Do 5"}));
    GBuffer answer;
    http->Get(answer, nullptr);
    EXPECT_TRUE(Has(Recorder::Instance().Calls("HTTP"), "Do 3 SelectWaitMillis=20"));
}

// The first Get returns 301 with no interrupt and maps to a timeout. The second raises a transfer
// event during "Do 6" whose handler interrupts, with the 301 answer still set, so the same code
// now maps to kCanceledByClient. The interrupt is recorded as "Do 8".
TEST_F(HTTPImpCalls, TimeoutIsCanceledOnlyAfterAnInterrupt)
{
    auto http = Make(false);
    Recorder::Instance().Answer("HTTP", "Do 6", 301, "Timeout");
    GBuffer answer;
    EXPECT_EQ(GNFailureOf([&] { http->Get(answer, nullptr); }).first, GNErrorID::kOperationTimedOut);
    Recorder::Instance().RaiseDuring("HTTP", "Do 6", IPWorks::HTTPNumbers::Event::kTransfer,
                                     [&http](IPWorksKit::EventValues& v) {
                                         http->Interrupt();
                                         v.AddInt(1);
                                     });
    EXPECT_EQ(GNFailureOf([&] { http->Get(answer, nullptr); }).first, GNErrorID::kCanceledByClient);
    EXPECT_TRUE(Has(Recorder::Instance().Calls("HTTP"), "Do 8"));
}

// A plain client sends "Do 8" to the HTTP component at once, with no request needed first, and
// sends nothing else.
TEST_F(HTTPImpCalls, PlainClientInterruptGoesToTheHTTPComponentAlsoBeforeAnyRequest)
{
    auto http = Make(false);
    http->Interrupt();
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"), Calls{"Do 8"});
}

// A mime client sends an interrupt nowhere until a request has run. After a Get it goes to the
// HTTP component only, since that component ran the last request.
TEST_F(HTTPImpCalls, MimeClientInterruptEndsOnlyARequestThatRan)
{
    auto http = Make(true);
    http->Interrupt();
    http->Interrupt();
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"), Calls());
    EXPECT_EQ(Recorder::Instance().Calls("WebUpload"), Calls());

    GBuffer answer;
    http->Get(answer, nullptr);
    Recorder::Instance().Clear();
    http->Interrupt();
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"), Calls{"Do 8"});
    EXPECT_EQ(Recorder::Instance().Calls("WebUpload"), Calls());
}

// The kit forgets an interrupt that comes just before its transfer begins: one sent again while
// the request runs must still reach the component that runs it.
TEST_F(HTTPImpCalls, RepeatedInterruptReachesTheRunningRequestAgain)
{
    // For both client kinds, each of the two interrupts made during one transfer reaches the HTTP
    // component, so "Do 8" appears twice and WebUpload sees nothing.
    for (const bool mime : {false, true}) {
        auto http = Make(mime);
        Recorder::Instance().Answer("HTTP", "Do 6", 301, "Interrupted");
        Recorder::Instance().RaiseDuring("HTTP", "Do 6", IPWorks::HTTPNumbers::Event::kTransfer,
                                         [&http](IPWorksKit::EventValues& v) {
                                             http->Interrupt();
                                             http->Interrupt();
                                             v.AddInt(1);
                                         });
        GBuffer answer;
        EXPECT_EQ(GNFailureOf([&] { http->Get(answer, nullptr); }).first, GNErrorID::kCanceledByClient);
        const Calls calls = Recorder::Instance().Calls("HTTP");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "Do 8"), 2) << "mime " << mime;
        EXPECT_EQ(Recorder::Instance().Calls("WebUpload"), Calls()) << "mime " << mime;
    }

    // A mime Post runs on WebUpload, so its two interrupts are the two "Do 7" calls there. The
    // HTTP component then records no "Do 8" at all.
    auto http = Make(true);
    Recorder::Instance().Answer("WebUpload", "Do 9", 301, "Interrupted");
    Recorder::Instance().RaiseDuring("WebUpload", "Do 9", IPWorks::WebUploadNumbers::Event::kUploadProgress,
                                     [&http](IPWorksKit::EventValues& v) {
                                         http->Interrupt();
                                         http->Interrupt();
                                         v.AddInt(10);
                                     });
    GBuffer answer;
    EXPECT_EQ(GNFailureOf([&] { http->Post(answer, nullptr); }).first, GNErrorID::kCanceledByClient);
    const Calls upload = Recorder::Instance().Calls("WebUpload");
    EXPECT_EQ(std::count(upload.begin(), upload.end(), "Do 7"), 2);
    EXPECT_EQ(From(Recorder::Instance().Calls("HTTP"), "Do 8"), Calls());
}

// The same kit code 151 is answered to both requests. Post returns normally and its status stays
// readable, while Get throws the protocol error and keeps the kit's text as the last error text.
TEST_F(HTTPImpCalls, PlainPostReturnsOnAnHTTPErrorStatusButGetThrows)
{
    auto http = Make(false);
    Recorder::Instance().Answer("HTTP", "Do 9", 151, "500 Internal Server Error");
    Recorder::Instance().Answer("HTTP", "Do 6", 151, "500 Internal Server Error");
    // Gives the recording HTTP component the status line that GetStatus reads back.
    Recorder::Instance().SetValue("HTTP", 52, std::string("HTTP/1.1 500 Internal Server Error"));
    GBuffer answer;
    EXPECT_EQ(GNFailureOf([&] { http->Post(answer, nullptr); }).first, 0);
    GString version, reason;
    int code = 0;
    EXPECT_TRUE(http->GetStatus(version, code, reason));
    EXPECT_EQ(code, 500);
    EXPECT_EQ(GNFailureOf([&] { http->Get(answer, nullptr); }).first, GNErrorID::kHTTPProtocolError);
    GString text;
    http->GetLastErrorText(text);
    EXPECT_EQ(Utf8(text), "500 Internal Server Error");
}

// A mime Post with files goes to WebUpload: each file is "Do 3 name | path", each field "Do 4",
// and the request "Do 9". The post data is ignored, so the HTTP component gets no body. The status
// comes from WebUpload's 201 after the Post and from HTTP's 200 after the Get.
TEST_F(HTTPImpCalls, MimeClientAnswersFromTheComponentOfTheLastRequest)
{
    auto http = Make(true);
    GString version, reason;
    int code = 0;
    // Before any request, no component is chosen, so there is neither a status nor any response
    // header.
    EXPECT_FALSE(http->GetStatus(version, code, reason));  // nothing ran yet
    EXPECT_EQ(http->GetResponseHeaderCount(), 0);
    Recorder::Instance().SetValue("WebUpload", 53, std::string("HTTP/1.1 201 Created"));
    Recorder::Instance().SetValue("HTTP", 52, std::string("HTTP/1.1 200 OK"));
    GTable<GBufferPair> files;
    files.Append(GBufferPair("file", "/tmp/a.bin"));
    http->SetFiles(files);
    GTable<GBufferPair> fields;
    fields.Append(GBufferPair("flowId", "7"));
    http->SetFormFields(fields);
    http->SetPostData("ignored", "text/plain");
    GBuffer answer;
    http->Post(answer, nullptr);
    EXPECT_TRUE(http->GetStatus(version, code, reason));
    EXPECT_EQ(code, 201);
    const Calls upload = Recorder::Instance().Calls("WebUpload");
    EXPECT_TRUE(Has(upload, "Do 3 file | /tmp/a.bin"));
    EXPECT_TRUE(Has(upload, "Do 4 flowId | 7"));
    EXPECT_TRUE(Has(upload, "Do 9"));
    EXPECT_EQ(From(Recorder::Instance().Calls("HTTP"), "Set 34"), Calls());  // no plain body

    http->Get(answer, nullptr);
    EXPECT_TRUE(http->GetStatus(version, code, reason));
    EXPECT_EQ(code, 200);

    // An interrupted upload is the upload component's to end.
    http->Post(answer, nullptr);
    // The Post above leaves WebUpload as the last request's component, so the interrupt after
    // Clear goes there as "Do 7"; GetStatus then reports no status.
    Recorder::Instance().Clear();
    http->Interrupt();
    EXPECT_EQ(Recorder::Instance().Calls("WebUpload"), Calls{"Do 7"});
    EXPECT_FALSE(http->GetStatus(version, code, reason));
}

}  // namespace
