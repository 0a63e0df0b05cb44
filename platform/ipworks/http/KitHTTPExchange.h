#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/http/KitHTTPTransfer.h"
#include "platform/ipworks/http/KitResponseFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IPWorksKit {

// What the HTTP and WebUpload components share: the settings and properties of a request, one
// request with the redirects the component follows, the answer's status and headers, the
// response file and the events (IPWorksNumbers.h lists them; both components use one numbering).
//
// With a response file set, the body of an answer that is the file goes to it (ResponseFile: it
// takes the file's name only when the whole answer has arrived, also an empty one, and keeps a
// free-space reserve on its disk, the setting "FreeSpaceReserveMiB"): for a GET a 200 or 203, or a
// 206 when a range was asked; for the other methods any 2xx. Without a response file a 2xx body
// goes through the transfer events. Any other answer is never written to the file: its body goes
// through the transfer events and the request ends with result 151 "<code> <reason>". A request
// that fails leaves the file as it was.
class HTTPExchangeComponent : public Component, private TransferListener {
public:
    explicit HTTPExchangeComponent(const ComponentSetup& inSetup);
    ~HTTPExchangeComponent() override;

    int SetURL(const std::string& inURL);
    const std::string& GetURL() const { return mURL; }
    int SetUser(const std::string& inUser) { return mUser = inUser, Succeed(); }
    const std::string& GetUser() const { return mUser; }
    int SetPassword(const std::string& inPassword) { return mPassword = inPassword, Succeed(); }
    int SetAuthScheme(int inScheme) { return mAuthScheme = inScheme, Succeed(); }
    int GetAuthScheme() const { return mAuthScheme; }
    // The value goes into a header line as it stands: one with a control character is refused.
    int SetAuthorization(const std::string& inValue);
    const std::string& GetAuthorization() const { return mAuthorization; }
    // Header lines, "Name: value", separated by line ends.
    int SetOtherHeaders(const std::string& inLines) { return mOtherHeaders = inLines, Succeed(); }
    const std::string& GetOtherHeaders() const { return mOtherHeaders; }
    int SetLocalFile(const std::string& inPath) { return mLocalFile = inPath, Succeed(); }
    const std::string& GetLocalFile() const { return mLocalFile; }
    int SetTimeout(int inSeconds);
    int GetTimeout() const { return mSettings.timeoutSeconds; }

    const std::string& GetStatusLine() const { return mStatusLine; }
    int GetHeaderCount() const { return static_cast<int>(mHeaders.size()); }
    PropertyValue GetHeaderName(int inIndex);
    PropertyValue GetHeaderValue(int inIndex);

    // From any thread: ends the running request with result 301.
    int Interrupt();

protected:
    // Runs a request on the URL with the component's settings: inHeaders add to the other header
    // lines, inBody is sent with POST and PUT. Returns the kit result.
    int RunRequest(std::string inMethod, RequestBody* inBody, std::vector<std::string> inHeaders);
    // Forgets what describes one request and its answer; the settings stay.
    void ClearRequest();

    TransferSettings& GetTransferSettings() { return mSettings; }
    // 0 follows no redirect, 1 every one, 2 those that keep the scheme.
    void SetFollowRedirects(int inPolicy) { mFollowRedirects = inPolicy; }
    int GetFollowRedirects() const { return mFollowRedirects; }
    void SetRange(const std::string& inRange) { mRange = inRange; }
    const std::string& GetRange() const { return mRange; }

    // The share of the request body sent so far, each time a block goes out.
    virtual Outcome OnRequestProgress(int inPercent);
    // The failure of an event handler that asked for the abort.
    Outcome Aborted();

private:
    Outcome OnConnected(const std::string& inDescription) override;
    Outcome OnCertificate(const ServerCertificate& inCertificate) override;
    Outcome OnResponseHead(const ResponseHead& inHead) override;
    Outcome OnBody(const char* inBytes, std::size_t inCount) override;
    Outcome OnSent(int64_t inSent, int64_t inTotal) override;

    TransferRequest BuildRequest(const std::string& inMethod, RequestBody* inBody,
                                 const std::vector<std::string>& inHeaders, bool inSameOrigin) const;
    Outcome OnRedirect(const std::string& inLocation);
    // Result 151's text: "<code> <reason>", and where a redirect that was not followed points.
    std::string StatusFailureText() const;
    // A response file is set for a request whose answer has a body.
    bool ExpectsFile() const;
    bool WritesToFile() const;
    // The response file of a whole 2xx answer takes its name; any other end drops what was written.
    Outcome FinishResponseFile(bool inComplete2xx);
    int FailRequest(const Outcome& inOutcome);

    // Settings and properties.
    TransferSettings mSettings;
    bool mEncodeURL = false;
    bool mUsePlatformCertVerification = true;
    bool mInterruptImmediately = false;
    int mSelectWaitMillis = 20;
    bool mUseInternalSecurityAPI = false;
    std::string mTempFilePath;
    bool mDontFoldHeaders = false;
    int mFreeSpaceReserveMiB = -1;  // below 0: ResponseFile's default
    std::string mURL;
    std::string mUser;
    std::string mPassword;
    int mAuthScheme = 0;
    std::string mAuthorization;
    std::string mOtherHeaders;
    std::string mLocalFile;
    std::string mRange;
    int mFollowRedirects = 0;

    // The answer.
    std::string mStatusLine;
    int mStatus = 0;
    std::vector<std::pair<std::string, std::string>> mHeaders;

    // The running request.
    std::unique_ptr<HTTPTransfer> mTransfer;
    std::string mCurrentURL;
    std::string mMethod;
    int mRedirects = 0;
    bool mFollowing = false;
    std::string mLocation;
    std::string mOfferedLocation;  // where an answer of 3xx points, followed or not
    int64_t mContentLength = -1;
    int64_t mReceived = 0;
    bool mSending = false;
    std::unique_ptr<ResponseFile> mResponseFile;
};

// The numbers at which a component offers the properties of a request that both have.
struct RequestPropertyNumbers {
    int authorization;
    int authScheme;
    int localFile;
    int otherHeaders;
    int headerCount;
    int headerName;  // by index
    int headerValue;
    int password;
    int statusLine;
    int timeout;
    int url;
    int user;
};

// The shared properties of component class C at its numbers, followed by its own.
template <class C>
std::vector<PropertyEntry<C>> RequestProperties(const RequestPropertyNumbers& inNumbers,
                                                std::initializer_list<PropertyEntry<C>> inOwn)
{
    using Text = const std::string&;
    std::vector<PropertyEntry<C>> properties{
        TextProperty<C>(
            inNumbers.authorization, [](C& c, Text v) { return c.SetAuthorization(v); },
            [](C& c) { return c.GetAuthorization(); }),
        IntProperty<C>(
            inNumbers.authScheme, [](C& c, int v) { return c.SetAuthScheme(v); },
            [](C& c) { return c.GetAuthScheme(); }),
        TextProperty<C>(
            inNumbers.localFile, [](C& c, Text v) { return c.SetLocalFile(v); },
            [](C& c) { return c.GetLocalFile(); }),
        TextProperty<C>(
            inNumbers.otherHeaders, [](C& c, Text v) { return c.SetOtherHeaders(v); },
            [](C& c) { return c.GetOtherHeaders(); }),
        IntProperty<C>(inNumbers.headerCount, nullptr, [](C& c) { return c.GetHeaderCount(); }),
        PropertyEntry<C>{inNumbers.headerName, IPWorks::ValueKind::kText, nullptr,
                         [](C& c, int inIndex) { return c.GetHeaderName(inIndex); }},
        PropertyEntry<C>{inNumbers.headerValue, IPWorks::ValueKind::kText, nullptr,
                         [](C& c, int inIndex) { return c.GetHeaderValue(inIndex); }},
        // Passwords are not handed back.
        TextProperty<C>(
            inNumbers.password, [](C& c, Text v) { return c.SetPassword(v); }, nullptr),
        TextProperty<C>(inNumbers.statusLine, nullptr, [](C& c) { return c.GetStatusLine(); }),
        IntProperty<C>(
            inNumbers.timeout, [](C& c, int v) { return c.SetTimeout(v); },
            [](C& c) { return c.GetTimeout(); }),
        TextProperty<C>(
            inNumbers.url, [](C& c, Text v) { return c.SetURL(v); }, [](C& c) { return c.GetURL(); }),
        TextProperty<C>(
            inNumbers.user, [](C& c, Text v) { return c.SetUser(v); }, [](C& c) { return c.GetUser(); }),
    };
    properties.insert(properties.end(), inOwn.begin(), inOwn.end());
    return properties;
}

}  // namespace IPWorksKit
