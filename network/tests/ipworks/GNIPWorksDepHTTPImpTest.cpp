// The kit-facing half of the HTTP client: its events over the recording kit, and its requests,
// certificate decisions and resumed downloads over the real kit against local servers.
#include "foundation/services/GFileSystem.h"
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNIPWorksDepHTTPImp.h"
#include "network/ipworks/GNIPWorksHTTPResumer.h"
#include "network/ipworks/GNIPWorksProgress.h"
#include "network/ipworks/PNMacIPWorksHTTPConnectionTestImp.h"
#include "network/tests/NetworkTestFailure.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/TransferProgressor.h"
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"
#include "testing/HTTPTestPeer.h"
#include "testing/TemporaryFolder.h"
#include "testing/WebServiceStandIn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using travok::testing::TemporaryFolder;
using travok::testing::WebServiceStandIn;
using RecordedHTTP = IPWorks::Recording<IPWorks::HTTP>;
using RecordedDep = GNIPWorksDepHTTPImp<RecordedHTTP>;
using KitDep = GNIPWorksDepHTTPImp<IPWorks::HTTP>;
using Calls = std::vector<std::string>;
namespace Event = IPWorks::HTTPNumbers::Event;

// The body limit of the HTTP client over the real kit; the 5242880-byte download below is expected
// to fill it exactly.
constexpr int32 kLimit = KitDep::kBodyLimit;

// Lays out a transfer event as direction, int64 byte count, percentage, bytes, and the byte count
// again as an int.
void FillTransfer(IPWorksKit::EventValues& ioValues, int inDirection, int inPercent,
                  const std::string& inBytes)
{
    ioValues.AddInt(inDirection);
    ioValues.AddInt64(int64_t(inBytes.size()));
    ioValues.AddInt(inPercent);
    ioValues.AddBytes(inBytes);
    ioValues.AddInt(int(inBytes.size()));
}

// Status sits at index 4 and the accept flag at index 5, the index the certificate test reads
// back.
void FillSelfIssuedCertificate(IPWorksKit::EventValues& ioValues, const char* inStatus)
{
    ioValues.AddBytes("certificate");
    ioValues.AddInt(11);
    ioValues.AddText("CN=127.0.0.1");
    ioValues.AddText("CN=127.0.0.1");
    ioValues.AddText(inStatus);
    ioValues.AddInt(0);
}

const GBuffer kURL("http://127.0.0.1:1/x");

// The recorder is shared, so each test starts by clearing it.
class DepHTTPEvents : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Instance().Clear(); }
    // Delivers the event with the values inFill gives inside the next GET.
    void DuringGet(int inId, std::function<void(IPWorksKit::EventValues&)> inFill)
    {
        // Several calls queue their events for the same GET, and those events arrive in the order
        // they were queued.
        Recorder::Instance().RaiseDuring("HTTP", "Do 6", inId, std::move(inFill));
    }
    // Delivers an event now; returns the accept flag the handler left at inAcceptIndex.
    int Raise(RecordedDep& ioDep, int inId, std::function<void(IPWorksKit::EventValues&)> inFill,
              int inAcceptIndex)
    {
        // Fires the event at once, outside any call, and reads back the value the handler left at
        // inAcceptIndex.
        IPWorksKit::EventValues values;
        inFill(values);
        Recorder::Instance().RaiseEvent(ioDep.GetKitHandle(), inId, values);
        return values.IntAt(inAcceptIndex);
    }
};

// With any-certificate off, the only configuration turns platform verification off, so the
// certificate handler alone decides.
TEST_F(DepHTTPEvents, LeavesTheCertificateDecisionToItself)
{
    RecordedDep dep(false);
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"),
              (Calls{"Create", "Do 3 UsePlatformCertVerification=False"}));
}

// The body blocks are appended in order, zero byte included, giving six bytes. The three
// percentages reach the progressor unchanged because base 0 and maximum 100 map p to p, and the
// direction-0 event with no bytes still reports its 30.
TEST_F(DepHTTPEvents, AnswerBlocksGoToMemoryAndProgress)
{
    RecordedDep dep(false);
    GBuffer answer;
    TransferProgressor progressor;
    dep.SetResponseBuffer(&answer, kLimit);
    dep.SetProgressor(&progressor, 0);
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 0, 30, ""); });
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 60, std::string("ab\0c", 4)); });
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 100, "de"); });
    EXPECT_EQ(dep.Get(kURL), 0);
    EXPECT_EQ(Bytes(answer), std::string("ab\0cde", 6));
    EXPECT_EQ(progressor.Values(), (std::vector<int64>{30, 60, 100}));
}

// With a limit of 5, "abc" fits, and "def" would make 6 bytes. That block is refused whole, so the
// buffer stays at "abc" and the GET fails with a message naming the limit.
TEST_F(DepHTTPEvents, AnswerLongerThanItsLimitFailsTheRequest)
{
    RecordedDep dep(false);
    GBuffer answer;
    dep.SetResponseBuffer(&answer, 5);
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 0, "abc"); });
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 0, "def"); });
    const auto failure = GNFailureOf([&] { dep.Get(kURL); });
    EXPECT_EQ(failure.first, GNErrorID::kMessageTooLong);
    EXPECT_EQ(failure.second, "The answer is longer than 5 bytes");
    EXPECT_EQ(Bytes(answer), "abc");

    // An error page beside a response file is cut at the limit, where the request ends with the
    // page's status.
    Recorder::Instance().Clear();
    // With kEndsWithStatus, the blocks are cut to exactly 5 bytes, "abcde". The failure carries
    // the status line without its "HTTP/1.1 " part.
    Recorder::Instance().SetValue("HTTP", IPWorks::HTTPNumbers::Property::kStatusLine,
                                  "HTTP/1.1 404 Not Found");
    answer = GBuffer();
    dep.SetResponseBuffer(&answer, 5, GNAnswerOverflow::kEndsWithStatus);
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 0, "abc"); });
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 0, "def"); });
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 0, "ghi"); });
    EXPECT_EQ(GNFailureOf([&] { dep.Get(kURL); }),
              std::make_pair(GNErrorID::kHTTPProtocolError, std::string("404 Not Found")));
    EXPECT_EQ(Bytes(answer), "abcde");

    // Without a limit everything is kept.
    Recorder::Instance().Clear();
    answer = GBuffer();
    // A limit of 0 means no limit, so all 7 bytes are kept.
    dep.SetResponseBuffer(&answer, 0);
    DuringGet(Event::kTransfer, [](auto& v) { FillTransfer(v, 1, 0, std::string(7, 'x')); });
    EXPECT_EQ(dep.Get(kURL), 0);
    EXPECT_EQ(answer.GetLength(), 7);
}

// One row: the progress range from base up to maximum, the kit's percentage, and the value
// expected.
struct ProgressCase {
    const char* name;
    int64 base;
    int64 maximum;
    int32 percent;
    int64 value;
};

class DepHTTPProgress : public ::testing::TestWithParam<ProgressCase> {};

// From 20 to 120 at 50 percent is 20 + 50 = 70. When the maximum is not above the base, as in (50,
// 50, 30) and (60, 10, 5), the expected value is the base plus the percentage itself. At the
// largest int64 maximum, 50 and 100 percent must give max / 2 and max exactly, without
// overflowing.
TEST_P(DepHTTPProgress, RunsFromTheBaseToTheMaximum)
{
    const ProgressCase& c = GetParam();
    EXPECT_EQ(GNIPWorksProgressValue(c.base, c.maximum, c.percent), c.value);
}

constexpr int64 kLargest = std::numeric_limits<int64>::max();

const ProgressCase kProgressCases[] = {
    {"Percentage", 0, 100, 57, 57},
    {"FromABase", 20, 120, 50, 70},
    {"MaximumAtTheBase", 50, 50, 30, 80},
    {"MaximumBelowTheBase", 60, 10, 5, 65},
    {"LargestMaximumExact", 0, kLargest, 50, kLargest / 2},
    {"LargestMaximumWhole", 0, kLargest, 100, kLargest},
};

INSTANTIATE_TEST_SUITE_P(Cases, DepHTTPProgress, ::testing::ValuesIn(kProgressCases),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

struct CertificateCase {
    const char* name;
    bool acceptAny;
    const char* status;
    bool accepted;
};

class DepHTTPCertificate : public DepHTTPEvents, public ::testing::WithParamInterface<CertificateCase> {};

// A certificate is accepted only on the exact status "OK" or when any certificate is accepted. An
// accepted case also checks that a direct raise leaves 1 in the flag at index 5. A refused case
// fails with the status text itself as the message, even when that text is empty.
TEST_P(DepHTTPCertificate, IsAcceptedOnlyWhenOkOrWhenAnyIs)
{
    const CertificateCase& c = GetParam();
    RecordedDep dep(c.acceptAny);
    const std::string status = c.status;
    DuringGet(Event::kSSLServerAuthentication,
              [status](auto& v) { FillSelfIssuedCertificate(v, status.c_str()); });
    const auto failure = GNFailureOf([&] { dep.Get(kURL); });
    if (c.accepted) {
        EXPECT_EQ(failure.first, 0);
        EXPECT_EQ(Raise(
                      dep, Event::kSSLServerAuthentication,
                      [status](auto& v) { FillSelfIssuedCertificate(v, status.c_str()); }, 5),
                  1);
    } else {
        EXPECT_EQ(failure.first, GNErrorID::kCertificateVerificationFailed);
        EXPECT_EQ(failure.second, status);
    }
}

// "ok" in lower case is refused, so the comparison is case-sensitive.
const CertificateCase kCertificateCases[] = {
    {"OkStatus", false, "OK", true},
    {"SelfSigned", false, "self-signed certificate", false},
    {"EmptyStatus", false, "", false},
    {"OkInOtherCase", false, "ok", false},
    {"AnyAccepted", true, "certificate has expired", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DepHTTPCertificate, ::testing::ValuesIn(kCertificateCases),
                         [](const ::testing::TestParamInfo<CertificateCase>& info) {
                             return info.param.name;
                         });

// With 10 redirects left, the first ten raises get accept flag 1. Every later raise gets 0, and
// the counter stays at 0 rather than going negative.
TEST_F(DepHTTPEvents, TheEleventhRedirectAndEveryOneAfterIsRefused)
{
    RecordedDep dep(false);
    auto redirect = [](IPWorksKit::EventValues& v) {
        v.AddText("http://127.0.0.1:1/next");
        v.AddInt(1);
    };
    dep.SetRedirectsLeft(10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Raise(dep, Event::kRedirect, redirect, 1), 1) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Raise(dep, Event::kRedirect, redirect, 1), 0) << i;
    EXPECT_EQ(dep.GetRedirectsLeft(), 0);
}

// The error event's text becomes the only detail, so the joined text is exactly that message.
TEST_F(DepHTTPEvents, ErrorEventsBecomeDetails)
{
    RecordedDep dep(false);
    Raise(
        dep, Event::kError,
        [](auto& v) {
            v.AddInt(10061);
            v.AddText("Connection refused");
        },
        0);
    GString details;
    dep.GetErrorDetailsText(details);
    EXPECT_EQ(Utf8(details), "Connection refused");
}

// With no resumer attached, the start of the answer reads nothing from the kit: no recorded call
// begins with "Get".
TEST_F(DepHTTPEvents, StartOfTheAnswerFeedsOnlyAResumer)
{
    RecordedDep dep(false);
    Raise(
        dep, Event::kStartTransfer, [](auto& v) { v.AddInt(1); }, 0);
    for (const std::string& call : Recorder::Instance().Calls("HTTP"))
        EXPECT_NE(call.compare(0, 3, "Get"), 0) << call;  // no header was read

    TemporaryFolder folder;
    // The preset answers supply a status line and one header, Content-Length with value 1000. The
    // attached resumer writes the URL, CRLF and that length to its sidecar file.
    Recorder::Instance().SetValue("HTTP", 52, std::string("HTTP/1.1 200 OK"));
    Recorder::Instance().SetValue("HTTP", 30, int64_t(1));
    Recorder::Instance().SetValue("HTTP", 31, std::string("Content-Length"));
    Recorder::Instance().SetValue("HTTP", 32, std::string("1000"));
    GNIPWorksHTTPResumer resumer(GPathName(folder.Path().c_str()), kURL);
    dep.SetResumer(&resumer);
    Raise(
        dep, Event::kStartTransfer, [](auto& v) { v.AddInt(1); }, 0);
    EXPECT_EQ(FileContent(Utf8(resumer.GetSidecarFile().GetPlatformPath())), Bytes(kURL) + "\r\n1000");
    dep.SetResumer(nullptr);
}

// Interrupt calls the kit directly, so "Do 8" is the last recorded call.
TEST_F(DepHTTPEvents, InterruptGoesStraightToTheKit)
{
    RecordedDep dep(false);
    dep.Interrupt();
    EXPECT_EQ(Recorder::Instance().Calls("HTTP").back(), "Do 8");
}

// Over the real kit.
class DepHTTPRequests : public travok::testing::HTTPTestPeerSuite {
protected:
    // Builds an absolute URL for inPath on the local test server.
    static GBuffer Url(const std::string& inPath) { return GBuffer(Peer().Url(inPath).c_str()); }

    TemporaryFolder folder;
};

// 5242880 bytes fill the limit exactly and succeed. 6291456 bytes fail with kMessageTooLong, and
// the buffer never grows beyond the limit.
TEST_F(DepHTTPRequests, InMemoryAnswerUpToItsLimitAndNoFurther)
{
    KitDep dep(false);
    GBuffer answer;
    dep.SetResponseBuffer(&answer, kLimit);
    EXPECT_EQ(dep.Get(Url("/bytes/5242880")), 0);
    EXPECT_EQ(answer.GetLength(), kLimit);

    answer = GBuffer();
    EXPECT_EQ(GNFailureOf([&] { dep.Get(Url("/bytes/6291456")); }).first, GNErrorID::kMessageTooLong);
    EXPECT_LE(answer.GetLength(), kLimit);
}

// A 404 page returns 151 and counts as reached. A port where nothing listens returns 10061, and
// the flag is false again, so each Test sets it afresh.
TEST_F(DepHTTPRequests, ConnectionTestTellsWhetherTheServerWasReached)
{
    PNMacIPWorksHTTPConnectionTestImp<IPWorks::HTTP> probe;
    EXPECT_FALSE(probe.WasConnected());
    EXPECT_EQ(probe.Test(Url("/status/404")), 151);
    EXPECT_TRUE(probe.WasConnected());

    const std::string nobody =
        "http://127.0.0.1:" + std::to_string(travok::testing::UnusedLoopbackPort()) + "/";
    EXPECT_EQ(probe.Test(GBuffer(nobody.c_str())), 10061);
    EXPECT_FALSE(probe.WasConnected());
}

// A resumable GET driven the way the HTTP implementation drives one.
int ResumableGet(KitDep& ioDep, const GPathName& inFolder, const GBuffer& inURL, const GPathName& inTarget)
{
    GNIPWorksHTTPResumer resumer(inFolder, inURL);
    GNIPWorksHTTPResumer::Headers headers;
    if (resumer.HasPartialDownload()) {
        const int result = ioDep.Head(inURL);
        if (result != 0)
            return result;
        for (int32 i = 0; i < ioDep.GetHeaderCount(); ++i)
            headers.Insert(ioDep.GetHeaderName(i), ioDep.GetHeaderValue(i));
    }
    GBuffer range;
    if (!resumer.Prepare(headers, range)) {
        resumer.Finish(inTarget);
        return 0;
    }
    ioDep.SetRange(range);
    ioDep.SetResumer(&resumer);
    const int result = ioDep.Get(inURL);
    ioDep.SetResumer(nullptr);
    if (result == 0)
        resumer.Finish(inTarget);
    return result;
}

// The first attempt times out after 1 second while the server stalls for 30. It returns 301, the
// code the mapping table gives a timeout in the connection family, and leaves no target. A fresh
// client then fetches the rest: the target holds all 1000 generated bytes, and the resume folder
// stays behind but holds no partial download.
TEST_F(DepHTTPRequests, InterruptedDownloadResumesWhereItStopped)
{
    const GPathName resume(folder.File("resume").c_str());
    const GPathName target(folder.File("target.bin").c_str());
    // The server sends half the body, then falls silent.
    const GBuffer url = Url("/bytes/1000?stall=30");
    KitDep dep(false);
    dep.SetTimeout(1);
    EXPECT_EQ(ResumableGet(dep, resume, url, target), 301);
    EXPECT_FALSE(GFileSystem::FileExists(target));

    KitDep again(false);
    EXPECT_EQ(ResumableGet(again, resume, url, target), 0);
    EXPECT_EQ(FileContent(folder.File("target.bin")), WebServiceStandIn::GeneratedContent(0, 1000));
    EXPECT_TRUE(GFileSystem::FolderExists(resume));
    GNIPWorksHTTPResumer leftover(resume, url);
    EXPECT_FALSE(leftover.HasPartialDownload());
}

class DepHTTPSRequests : public travok::testing::HTTPSTestPeerSuite {};

// The strict client fails with the kit's status text "self-signed certificate". The lenient one
// gets the page body "status 200".
TEST_F(DepHTTPSRequests, SelfSignedCertificateIsRefusedUnlessAnyIsAccepted)
{
    const GBuffer url(Peer().Url("/status/200").c_str());
    KitDep strict(false);
    const auto failure = GNFailureOf([&] { strict.Get(url); });
    EXPECT_EQ(failure.first, GNErrorID::kCertificateVerificationFailed);
    EXPECT_EQ(failure.second, "self-signed certificate");

    KitDep lenient(true);
    GBuffer answer;
    lenient.SetResponseBuffer(&answer, kLimit);
    EXPECT_EQ(lenient.Get(url), 0);
    EXPECT_EQ(Bytes(answer), "status 200");
}

}  // namespace
