// The upload half of the HTTP client over the recording kit: its settings and its events.
#include "network/GNErrorIDs.h"
#include "network/GNException.h"
#include "network/ipworks/GNIPWorksWebUploadImp.h"
#include "network/tests/NetworkTestText.h"
#include "network/tests/TransferProgressor.h"
#include "platform/ipworks/IPWorksClasses.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using RecordedUpload = GNIPWorksWebUploadImp<IPWorks::Recording<IPWorks::WebUpload>>;
using Calls = std::vector<std::string>;
namespace Event = IPWorks::WebUploadNumbers::Event;

// Fixture for upload events. The shared Recorder is cleared before each test, and events are
// queued so they fire inside the upload's "Do 9" call.
class WebUploadEvents : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Instance().Clear(); }
    // Each call queues one event to be raised during "Do 9", that is, while Upload runs. Several
    // calls queue several events, which fire in turn.
    void DuringUpload(int inId, std::function<void(IPWorksKit::EventValues&)> inFill)
    {
        Recorder::Instance().RaiseDuring("WebUpload", "Do 9", inId, std::move(inFill));
    }
};

TEST_F(WebUploadEvents, ConfiguresItsComponentOnConstruction)
{
    // Construction alone records these three calls.
    RecordedUpload upload(false);
    EXPECT_EQ(Recorder::Instance().Calls("WebUpload"),
              (Calls{"Create", "Do 5 UsePlatformCertVerification=False", "Do 5 DontFoldHeaders=True"}));
}

TEST_F(WebUploadEvents, ProgressOnlyEverRises)
{
    RecordedUpload upload(false);
    TransferProgressor progressor;
    upload.SetProgressor(&progressor, 0);
    // Four progress events are raised with 10, 50, 50 and 100. The progressor receives 10, 50 and
    // 100, so the repeated 50 is not passed on.
    for (int percent : {10, 50, 50, 100})
        DuringUpload(Event::kUploadProgress, [percent](auto& v) { v.AddInt(percent); });
    EXPECT_EQ(upload.Upload(), 0);
    EXPECT_EQ(progressor.Values(), (std::vector<int64>{10, 50, 100}));
}

TEST_F(WebUploadEvents, AnswerGoesToMemoryWithinItsLimit)
{
    RecordedUpload upload(false);
    GBuffer answer;
    // The answer is held in memory with a 4-byte limit.
    upload.SetResponseBuffer(&answer, 4);
    auto block = [](const char* inText) {
        // A transfer event carries five values in this order: 1, a 64-bit 0, 0, the bytes, and
        // their length.
        return [inText](IPWorksKit::EventValues& v) {
            v.AddInt(1);
            v.AddInt64(0);
            v.AddInt(0);
            v.AddBytes(inText);
            v.AddInt(int(std::string(inText).size()));
        };
    };
    DuringUpload(Event::kTransfer, block("{}"));
    EXPECT_EQ(upload.Upload(), 0);
    EXPECT_EQ(std::string(answer.GetCString()), "{}");

    // Under the default overflow handling, an answer that passes the limit is not kept in cut
    // form. Upload throws kMessageTooLong instead.
    DuringUpload(Event::kTransfer, block("abc"));
    try {
        upload.Upload();
        FAIL() << "a cut answer was taken";
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kMessageTooLong);
    }

    // An error page beside a response file is cut at the limit, where the upload ends with the
    // page's status.
    Recorder::Instance().Clear();
    Recorder::Instance().SetValue("WebUpload", IPWorks::WebUploadNumbers::Property::kStatusLine,
                                  "HTTP/1.1 500 Internal Server Error");
    answer = GBuffer();
    // With kEndsWithStatus, "abc" plus "def" makes 6 bytes against a limit of 4. The buffer keeps
    // the first 4 bytes, "abcd", and the upload throws kHTTPProtocolError whose detail is the
    // status line without its "HTTP/1.1 " prefix.
    upload.SetResponseBuffer(&answer, 4, GNAnswerOverflow::kEndsWithStatus);
    DuringUpload(Event::kTransfer, block("abc"));
    DuringUpload(Event::kTransfer, block("def"));
    try {
        upload.Upload();
        FAIL() << "the upload went on past the limit";
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kHTTPProtocolError);
        EXPECT_EQ(Utf8(failure.GetDetails()[0]), "500 Internal Server Error");
    }
    EXPECT_EQ(std::string(answer.GetCString()), "abcd");
}

TEST_F(WebUploadEvents, RefusesAnUntrustedCertificateAndCountsRedirects)
{
    RecordedUpload upload(false);
    // The upload was built with false, so certificates are checked. The accept flag comes as 0
    // with a failing status, so Upload throws kCertificateVerificationFailed with the status text
    // as its first detail.
    DuringUpload(Event::kSSLServerAuthentication, [](auto& v) {
        v.AddBytes("certificate");
        v.AddInt(11);
        v.AddText("CN=a");
        v.AddText("CN=a");
        v.AddText("unable to get local issuer certificate");
        v.AddInt(0);
    });
    try {
        upload.Upload();
        FAIL() << "the certificate was taken";
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kCertificateVerificationFailed);
        EXPECT_EQ(Utf8(failure.GetDetails()[0]), "unable to get local issuer certificate");
    }

    // With one redirect allowed, the first redirect keeps its flag at 1. The second has its flag
    // set to 0, which refuses it. The flag is the value at position 1, right after the URL.
    upload.SetRedirectsLeft(1);
    IPWorksKit::EventValues first;
    first.AddText("http://127.0.0.1:1/a");
    first.AddInt(1);
    Recorder::Instance().RaiseEvent(upload.GetKitHandle(), Event::kRedirect, first);
    EXPECT_EQ(first.IntAt(1), 1);
    IPWorksKit::EventValues second;
    second.AddText("http://127.0.0.1:1/b");
    second.AddInt(1);
    Recorder::Instance().RaiseEvent(upload.GetKitHandle(), Event::kRedirect, second);
    EXPECT_EQ(second.IntAt(1), 0);
}

}  // namespace
