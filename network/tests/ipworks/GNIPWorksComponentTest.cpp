// A kit component owned by the network library, over the recording stand-in of the kit.
#include "network/GNErrorIDs.h"
#include "network/ipworks/GNIPWorksComponent.h"
#include "network/tests/NetworkTestText.h"
#include "platform/ipworks/testing/IPWorksRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using IPWorks::Recorder;
using RecordedHTTP = IPWorks::Recording<IPWorks::HTTP>;
using RecordedOAuth = IPWorks::Recording<IPWorks::OAuth>;
using Calls = std::vector<std::string>;
namespace HTTPEvent = IPWorks::HTTPNumbers::Event;

// Handles events the way the HTTP client does: refuses redirects, keeps error texts, collects
// the body and refuses certificates whose status is not "OK".
class HTTPListener : public GNIPWorksComponent<RecordedHTTP> {
public:
    // The redirect event keeps its accept flag at value 1; writing 0 there refuses every redirect.
    int FireRedirect(IPWorks::EventRecord& ioEvent) override
    {
        ioEvent.SetInt(1, 0);
        return 0;
    }
    // Value 0 of the error event is the code and value 1 its text, as the error test below fills
    // them.
    int FireError(IPWorks::EventRecord& ioEvent) override
    {
        AddErrorDetail(GNKitTextToString(ioEvent.Text(1)));
        return 0;
    }
    // The transfer event's layout is direction at 0, the int64 count so far at 1, the percentage
    // at 2 and the block's bytes at 3.
    int FireTransfer(IPWorks::EventRecord& ioEvent) override
    {
        mBody += std::string(ioEvent.Bytes(3));
        mBytesSoFar = ioEvent.Int64(1);
        return 0;
    }
    // Only a status of exactly "OK" passes. Any other status throws, with that status as the sole
    // detail, before value 5 can be set to 1 to accept the certificate.
    int FireSSLServerAuthentication(IPWorks::EventRecord& ioEvent) override
    {
        if (std::string(ioEvent.Text(4)) != "OK")
            throw GNException(GNErrorID::kCertificateVerificationFailed, GNKitTextToString(ioEvent.Text(4)),
                              GString());
        ioEvent.SetInt(5, 1);
        return 0;
    }

    // Both fields are public so that tests can read what the transfer handler collected.
    std::string mBody;
    int64 mBytesSoFar = 0;
};

// Writes the answer page back to the kit, as the OAuth client does for the browser.
class ReturnPage : public GNIPWorksComponent<RecordedOAuth> {
public:
    // The return-URL event holds the path and query at values 0 and 1; the handler fills in the
    // headers at 2 and the body at 3.
    int FireReturnURL(IPWorks::EventRecord& ioEvent) override
    {
        ioEvent.SetText(2, "Content-Type: text/html");
        ioEvent.SetText(3, "<p>done</p>");
        return 0;
    }
};

// Places the status text at index 4 and the accept flag at index 5, where
// FireSSLServerAuthentication reads and writes them.
void FillCertificate(IPWorksKit::EventValues& ioValues, const char* inStatus)
{
    ioValues.AddBytes("certificate");
    ioValues.AddText("CN=127.0.0.1");
    ioValues.AddText("CN=issuer");
    ioValues.AddInt(0);
    ioValues.AddText(inStatus);
    ioValues.AddInt(0);
}

// The recorder is one shared instance, so each test clears it first to keep earlier calls and
// queued answers out.
class KitComponent : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Instance().Clear(); }
    void* Handle(const GNIPWorksComponent<RecordedHTTP>& inComponent) { return inComponent.GetKitHandle(); }
};

// Each component creates one kit object when built and destroys it when it goes away, with no
// other call between.
TEST_F(KitComponent, OwnsOneKitObject)
{
    {
        HTTPListener component;
        EXPECT_EQ(Recorder::Instance().LiveObjects("HTTP"), std::vector<void*>{Handle(component)});
    }
    EXPECT_TRUE(Recorder::Instance().LiveObjects("HTTP").empty());
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"), (Calls{"Create", "Destroy"}));
}

// The recorder writes each call as "Set <number>[index] <type> <value>". KitConfig shows up as "Do
// 3" with its text, and KitDo without arguments records only its number.
TEST_F(KitComponent, NumberedCallsReachTheKitWithTheirValues)
{
    HTTPListener component;
    EXPECT_EQ(component.KitSetText(57, GBuffer("http://127.0.0.1:8080/a?b=c")), 0);
    EXPECT_EQ(component.KitSetInt(53, 30), 0);
    EXPECT_EQ(component.KitSetInt64(55, 1), 0);
    EXPECT_EQ(component.KitSetBytes(34, GBuffer("{\"a\":1}")), 0);
    EXPECT_EQ(component.KitSetText(31, GBuffer("Accept"), 2), 0);
    EXPECT_EQ(component.KitConfig("KeepAlive=false"), 0);
    EXPECT_EQ(component.KitDo(6, {GBuffer("http://127.0.0.1/")}), 0);
    EXPECT_EQ(component.KitDo(12), 0);
    EXPECT_EQ(Recorder::Instance().Calls("HTTP"),
              (Calls{"Create", "Set 57 text http://127.0.0.1:8080/a?b=c", "Set 53 int 30", "Set 55 int64 1",
                     "Set 34 bytes {\"a\":1}", "Set 31[2] text Accept", "Do 3 KeepAlive=false",
                     "Do 6 http://127.0.0.1/", "Do 12"}));
}

// The values are preset before the component exists, and the getters read them back. The three
// bytes, including the zero in the middle, come back at full length. The first entry of the table
// passed to KitDo is the same after the call.
TEST_F(KitComponent, ValuesComeBackFromTheKit)
{
    Recorder::Instance().SetValue("HTTP", 52, std::string("HTTP/1.1 200 OK"));
    Recorder::Instance().SetValue("HTTP", 30, int64_t(3));
    Recorder::Instance().SetValue("HTTP", 55, int64_t(1) << 40);
    Recorder::Instance().SetValue("HTTP", 34, std::string("a\0b", 3));
    HTTPListener component;
    EXPECT_EQ(component.KitGetText(52), GBuffer("HTTP/1.1 200 OK"));
    EXPECT_EQ(component.KitGetInt(30), 3);
    EXPECT_EQ(component.KitGetInt64(55), int64(1) << 40);
    EXPECT_EQ(component.KitGetBytes(34), GBuffer("a\0b", 3));
    GTable<GBuffer> values;
    values.Append(GBuffer("UseMLSD"));
    values.Append(GBuffer());
    EXPECT_EQ(component.KitDo(3, values), 0);
    EXPECT_EQ(values[0], GBuffer("UseMLSD"));
}

// The queued answer makes "Do 6" return 151. The component keeps that code and the message, and
// the UTF-8 bytes survive the round trip unchanged.
TEST_F(KitComponent, KitResultAndLastError)
{
    Recorder::Instance().Answer("HTTP", "Do 6", 151, "HTTP/1.1 404 Not Found \xc3\xbc");
    HTTPListener component;
    EXPECT_EQ(component.KitDo(6, {GBuffer("http://127.0.0.1/missing")}), 151);
    EXPECT_EQ(component.KitGetLastErrorCode(), 151);
    EXPECT_EQ(Utf8(component.KitGetLastError()), "HTTP/1.1 404 Not Found \xc3\xbc");
}

// AddInt returns the index of the value it added, so the test can read the flag the handler wrote.
// An event number the class has no handler for, here 2, is answered with 0.
TEST_F(KitComponent, EventsReachTheirHandlersAndInOutValuesGoBack)
{
    HTTPListener component;
    IPWorksKit::EventValues redirect;
    redirect.AddText("http://127.0.0.1/elsewhere");
    const int accept = redirect.AddInt(1);
    EXPECT_EQ(Recorder::Instance().RaiseEvent(Handle(component), HTTPEvent::kRedirect, redirect), 0);
    EXPECT_EQ(redirect.IntAt(accept), 0);

    IPWorksKit::EventValues error;
    error.AddInt(10061);
    error.AddText("Connection refused");
    Recorder::Instance().RaiseEvent(Handle(component), HTTPEvent::kError, error);
    EXPECT_EQ(component.GetErrorDetails().GetCount(), 1);

    // An event the class does not handle is answered with 0.
    IPWorksKit::EventValues other;
    EXPECT_EQ(Recorder::Instance().RaiseEvent(Handle(component), 2, other), 0);
}

// The queued transfer fires during the GET, so its results are visible as soon as KitDo returns. 5
// << 32 shows that the count keeps more than 32 bits.
TEST_F(KitComponent, EventsInsideACallArriveBeforeItReturns)
{
    Recorder::Instance().RaiseDuring("HTTP", "Do 6", HTTPEvent::kTransfer, [](IPWorksKit::EventValues& v) {
        v.AddInt(1);
        v.AddInt64(int64_t(5) << 32);
        v.AddInt(50);
        v.AddBytes(std::string("bo\0dy", 5));
    });
    HTTPListener component;
    EXPECT_EQ(component.KitDo(6, {GBuffer("http://127.0.0.1/")}), 0);
    EXPECT_EQ(component.mBody, std::string("bo\0dy", 5));
    EXPECT_EQ(component.mBytesSoFar, int64(5) << 32);
}

// The handler's exception does not leave the kit's call. The kit is told to abort, its last error
// becomes IPWORKS_ERROR_ABORTED_BY_EVENT, and the same exception is thrown once KitDo returns. The
// following call then succeeds.
TEST_F(KitComponent, ExceptionOfAHandlerAbortsTheCallAndIsThrownAfterIt)
{
    Recorder::Instance().RaiseDuring(
        "HTTP", "Do 6", HTTPEvent::kSSLServerAuthentication,
        [](IPWorksKit::EventValues& v) { FillCertificate(v, "certificate has expired"); });
    HTTPListener component;
    try {
        component.KitDo(6, {GBuffer("https://127.0.0.1/")});
        FAIL() << "no exception";
    } catch (const GNException& failure) {
        EXPECT_EQ(failure.GetID(), GNErrorID::kCertificateVerificationFailed);
        ASSERT_EQ(failure.GetDetails().GetCount(), 1);
        EXPECT_EQ(Utf8(failure.GetDetails()[0]), "certificate has expired");
    }
    // The kit was told to abort, and the component goes on working.
    EXPECT_EQ(component.KitGetLastErrorCode(), IPWORKS_ERROR_ABORTED_BY_EVENT);
    EXPECT_EQ(component.KitDo(7, {GBuffer("https://127.0.0.1/")}), 0);
}

// The two texts the handler wrote replace the empty texts at the indexes the test kept.
TEST_F(KitComponent, HandlersWriteTextsBack)
{
    ReturnPage component;
    IPWorksKit::EventValues values;
    values.AddText("/callback");
    values.AddText("code=1");
    const int headers = values.AddText("");
    const int body = values.AddText("");
    EXPECT_EQ(Recorder::Instance().RaiseEvent(component.GetKitHandle(),
                                              IPWorks::OAuthNumbers::Event::kReturnURL, values),
              0);
    EXPECT_EQ(values.TextAt(headers), "Content-Type: text/html");
    EXPECT_EQ(values.TextAt(body), "<p>done</p>");
}

}  // namespace
