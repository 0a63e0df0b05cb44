/*
 * Runs one HTTP exchange for the kit's components and turns what the transfer reports into
 * component state and events. RunRequest checks the URL, then loops: BuildRequest makes each
 * round's request, and HTTPTransfer::Perform is handed the component itself, which answers through
 * OnConnected, OnCertificate, OnResponseHead (which passes a 3xx Location to OnRedirect), OnBody
 * and OnSent. These fill the status, headers and response file, and may set mFollowing with
 * mLocation to start another round. After the loop the response file is committed or released, and
 * a failure goes through FailRequest, which raises the Error event.
 */
#include "platform/ipworks/http/KitHTTPExchange.h"

#include "base/EscapedText.h"
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitURL.h"
#include "platform/ipworks/http/KitContentCoding.h"

#include <strings.h>

#include <algorithm>

namespace IPWorksKit {

namespace {

namespace Result = IPWorks::HTTPResult;
namespace Event = IPWorks::HTTPNumbers::Event;

// Redirects followed by one request at most, whatever the policy and the event handler say.
constexpr int kMaxRedirects = 20;
// The most of a redirect's location that a failure's text shows.
constexpr std::size_t kMaxShownLocation = 200;

// The share done, capped at 100; a total of 0 or less gives 0. E.g. 150 of 1000 bytes gives 15,
// and 1200 of 1000, a body longer than announced, gives 100.
int Percent(int64_t inDone, int64_t inTotal)
{
    return inTotal > 0 ? static_cast<int>(std::min<int64_t>(100, inDone * 100 / inTotal)) : 0;
}

bool IsWebScheme(const std::string& inScheme)
{
    return inScheme == "http" || inScheme == "https";
}

// The outcomes that mean no connection was made; FailRequest reports these in a Connected event as
// well as in Error.
bool IsConnectionFailure(int inCode)
{
    switch (inCode) {
    case Result::kHostNotFound:
    case Result::kConnectionRefused:
    case Result::kConnectionTimedOut:
    case Result::kNetworkUnreachable:
    case Result::kHostUnreachable:
        return true;
    default:
        return false;
    }
}

// Splits the OtherHeaders text into lines at each LF, dropping a CR before it and every empty
// line: "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2". The loop runs once more at start == size, so a
// last line without LF is kept.
std::vector<std::string> HeaderLines(const std::string& inText)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start <= inText.size()) {
        std::string::size_type end = inText.find('\n', start);
        if (end == std::string::npos)
            end = inText.size();
        std::string line = inText.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Matches a line naming Content-Type in any letter case; 13 is the length of "Content-Type:".
// RunRequest uses it to drop that header when a redirect turns the request into a GET without
// body.
bool IsContentType(const std::string& inHeader)
{
    return inHeader.size() >= 13 && strncasecmp(inHeader.c_str(), "Content-Type:", 13) == 0;
}

// A status line's text as UTF-8: as it came when it is that, else read as Latin-1 (what HTTP once
// named for reason phrases), so that no conversion to text ends it early; a NUL, which would end the
// kit's text, as "?". What a terminal would act on is the log's to escape.
std::string ShownStatusText(const std::string& inText)
{
    // The first pass decides for the whole text: one byte that starts no valid sequence makes
    // every byte from 0x80 up be converted, even those inside sequences that were valid. A length
    // of 0 also ends the loop.
    bool utf8 = true;
    for (std::size_t at = 0; utf8 && at < inText.size();) {
        const std::size_t length = travok::text::Utf8SequenceLength(inText, at);
        utf8 = length > 0;
        at += length;
    }
    std::string shown;
    for (const char c : inText) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            shown += '?';
        } else if (utf8 || byte < 0x80) {
            shown += c;
        } else {
            // One Latin-1 byte becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
            shown += static_cast<char>(0xC0 | byte >> 6);
            shown += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return shown;
}

}  // namespace

HTTPExchangeComponent::HTTPExchangeComponent(const ComponentSetup& inSetup)
    : Component(inSetup), mTransfer(std::make_unique<HTTPTransfer>())
{
    // Each Add binds a setting name to a member, so a configuration write changes that member
    // directly and the next request reads it.
    Settings& settings = GetSettings();
    settings.AddBool("EncodeURL", mEncodeURL);
    settings.AddBool("KeepAlive", mSettings.keepAlive);
    settings.AddInt("SSLEnabledProtocols", mSettings.sslProtocols);
    settings.AddText("SSLEnabledCipherSuites", mSettings.cipherSuites);
    settings.AddBool("UseChunkedEncoding", mSettings.chunked);
    settings.AddInt("ChunkSize", mSettings.chunkSize);
    settings.Add(
        "UseIPv6",
        [this](const std::string& inValue) {
            // Only exactly "0", "1" or "2"; its digit becomes ipVersion, while "01" or an empty
            // value is refused.
            if (inValue != "0" && inValue != "1" && inValue != "2")
                return int(IPWORKS_ERROR_INVALID_VALUE);
            mSettings.ipVersion = inValue[0] - '0';
            return int(IPWORKS_OK);
        },
        [this] { return std::to_string(mSettings.ipVersion); });
    // Accepted and kept for the kit's callers; this kit verifies with OpenSSL alone, reacts to an
    // interrupt at once, never polls and streams bodies without temporary files.
    settings.AddBool("UsePlatformCertVerification", mUsePlatformCertVerification);
    settings.AddBool("UseInternalSecurityAPI", mUseInternalSecurityAPI);
    settings.AddBool("InterruptImmediately", mInterruptImmediately);
    settings.AddInt("SelectWaitMillis", mSelectWaitMillis);
    settings.AddText("TempFilePath", mTempFilePath);
    settings.AddBool("DontFoldHeaders", mDontFoldHeaders);
    settings.AddInt("FreeSpaceReserveMiB", mFreeSpaceReserveMiB);
}

HTTPExchangeComponent::~HTTPExchangeComponent() = default;

int HTTPExchangeComponent::SetURL(const std::string& inURL)
{
    // No check here: a URL is stored as given and fails only when RunRequest parses it.
    mURL = inURL;
    return Succeed();
}

int HTTPExchangeComponent::SetAuthorization(const std::string& inValue)
{
    // A line end would end the header early and start one of the value's own choosing.
    const bool control = std::any_of(inValue.begin(), inValue.end(), [](char inCharacter) {
        // Tab is the one control character let through; every other byte below 0x20, and DEL, is
        // refused.
        return (static_cast<unsigned char>(inCharacter) < 0x20 && inCharacter != '\t') || inCharacter == 0x7f;
    });
    if (control)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": the authorization holds a control character");
    mAuthorization = inValue;
    return Succeed();
}

int HTTPExchangeComponent::SetTimeout(int inSeconds)
{
    // Zero is accepted and stored as it is; only negative values are refused.
    if (inSeconds < 0)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": the time-out cannot be negative");
    mSettings.timeoutSeconds = inSeconds;
    return Succeed();
}

PropertyValue HTTPExchangeComponent::GetHeaderName(int inIndex)
{
    // Indexes run from 0 to HeaderCount - 1 over the last answer's headers; outside that range the
    // call fails and yields an empty value.
    if (inIndex < 0 || inIndex >= GetHeaderCount()) {
        Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": no response header " + std::to_string(inIndex));
        return PropertyValue{};
    }
    return PropertyValue{mHeaders[static_cast<std::size_t>(inIndex)].first, 0};
}

PropertyValue HTTPExchangeComponent::GetHeaderValue(int inIndex)
{
    if (inIndex < 0 || inIndex >= GetHeaderCount()) {
        Fail(IPWORKS_ERROR_INVALID_VALUE, Name() + ": no response header " + std::to_string(inIndex));
        return PropertyValue{};
    }
    return PropertyValue{mHeaders[static_cast<std::size_t>(inIndex)].second, 0};
}

int HTTPExchangeComponent::Interrupt()
{
    // Only marks the transfer as interrupted; RunRequest clears the mark at its start, so an
    // Interrupt made before a request does not stop that request.
    mTransfer->Interrupt();
    return IPWORKS_OK;
}

void HTTPExchangeComponent::ClearRequest()
{
    // The last answer's status line, status and headers are cleared too, so after this the
    // previous answer can no longer be read.
    mURL.clear();
    mUser.clear();
    mPassword.clear();
    mAuthScheme = 0;
    mAuthorization.clear();
    mOtherHeaders.clear();
    mLocalFile.clear();
    mRange.clear();
    mStatusLine.clear();
    mStatus = 0;
    mHeaders.clear();
}

int HTTPExchangeComponent::RunRequest(std::string inMethod, RequestBody* inBody,
                                      std::vector<std::string> inHeaders)
{
    // Each request starts fresh, so an earlier interrupt, response file or answer cannot carry
    // over into this one.
    mTransfer->ClearInterrupt();
    mResponseFile.reset();
    mStatusLine.clear();
    mStatus = 0;
    mHeaders.clear();
    // EncodeURL applies to the caller's URL only; redirect targets are used as OnRedirect resolved
    // them.
    std::string url = mEncodeURL ? EncodeURLText(mURL) : mURL;
    URLParts first;
    // A failed parse of text without "://" is reported as a bad scheme, one with "://" as a
    // missing host.
    if (!ParseURL(url, first))
        return Fail(url.find("://") == std::string::npos ? Result::kBadScheme : Result::kNoHost,
                    Name() + ": not an absolute URL with a host: " + url);
    if (!IsWebScheme(first.scheme))
        return Fail(Result::kBadScheme, Name() + ": unsupported URL scheme " + first.scheme);

    Outcome outcome;
    // mRedirects counts the redirects followed so far; OnRedirect stops following once it reaches
    // kMaxRedirects, so at most 21 rounds run.
    for (mRedirects = 0;; ++mRedirects) {
        URLParts now;
        // The result goes unchecked: the first URL parsed above, and a redirect target is followed
        // only after it parsed in OnRedirect.
        ParseURL(url, now);
        // Credentials go only where the caller sent the request, never to a redirect's other host.
        const bool sameOrigin =
            now.scheme == first.scheme && now.host == first.host && now.port == first.port;
        TransferRequest request = BuildRequest(inMethod, inBody, inHeaders, sameOrigin);
        request.url = url;
        mCurrentURL = url;
        mMethod = inMethod;
        // Reset each round, since OnResponseHead and OnRedirect decide anew for this answer
        // whether it is followed.
        mFollowing = false;
        mOfferedLocation.clear();
        mSending = false;
        outcome = mTransfer->Perform(mSettings, request, *this);
        // Only a success's body counts: the status of any other answer decides, readable or not.
        if (outcome.code == Result::kContentCoding && (mFollowing || mStatus >= 300))
            outcome = Outcome();
        if (outcome.Failed() || !mFollowing)
            break;
        url = mLocation;
        // As browsers do: a 303, and a 301 or 302 to a POST, continue with a GET without body.
        if (inMethod != "HEAD"
            && (mStatus == 303 || ((mStatus == 301 || mStatus == 302) && inMethod == "POST"))) {
            // The change holds for every later round: POST, then 302, then 307 stays a GET, since
            // nothing restores the method or the body.
            inMethod = "GET";
            inBody = nullptr;
            inHeaders.erase(std::remove_if(inHeaders.begin(), inHeaders.end(), IsContentType),
                            inHeaders.end());
        }
    }

    // A commit happens only when no round failed and the final answer writes to a file; otherwise
    // the file is released without Commit. A commit failure becomes the outcome only when nothing
    // failed before it.
    const Outcome finished = FinishResponseFile(!outcome.Failed() && WritesToFile());
    if (!outcome.Failed())
        outcome = finished;
    if (outcome.Failed())
        return FailRequest(outcome);
    // A final status of 300 or above fails the call although the transfer succeeded, e.g. a 301
    // that was not followed, or a 404. So does an answer that LocalFile asked to keep but
    // WritesToFile refused, such as a 204 to a GET.
    if (mStatus >= 300 || (ExpectsFile() && !WritesToFile()))
        return Fail(Result::kHTTPStatus, StatusFailureText());
    return Succeed();
}

std::string HTTPExchangeComponent::StatusFailureText() const
{
    // The text after the first space: "HTTP/1.1 404 Not Found" gives "404 Not Found"; a line
    // without a space falls back to the bare number.
    const std::string::size_type space = mStatusLine.find(' ');
    std::string status =
        space == std::string::npos ? std::to_string(mStatus) : ShownStatusText(mStatusLine.substr(space + 1));
    // A status line without a reason phrase ("HTTP/1.1 399 ") still has the blank before it.
    if (!status.empty() && status.back() == ' ')
        status.pop_back();
    // Where the server points is what a caller needs to mend its address (http to https, a moved
    // service); only what may be shown of it.
    const std::string location = mStatus >= 300 && mStatus < 400 && !mOfferedLocation.empty()
                                     ? ShownURL(mOfferedLocation)
                                     : std::string();
    if (location.empty())
        return status;
    std::string printable;
    // Bytes that are controls, space, DEL or outside ASCII become "?", and the location is cut at
    // kMaxShownLocation, so the message stays on one short line.
    for (const char c : location.substr(0, kMaxShownLocation))
        printable += c > 0x20 && c < 0x7f ? c : '?';
    return status + ", pointing to " + printable + (location.size() > kMaxShownLocation ? "..." : "")
           + " (not followed)";
}

TransferRequest HTTPExchangeComponent::BuildRequest(const std::string& inMethod, RequestBody* inBody,
                                                    const std::vector<std::string>& inHeaders,
                                                    bool inSameOrigin) const
{
    TransferRequest request;
    request.method = inMethod;
    // For any other method, a body pointer passed in is ignored.
    if (inMethod == "POST" || inMethod == "PUT")
        request.body = inBody;
    // The OtherHeaders lines come first, then the call's own headers such as Content-Type, then
    // any Authorization line.
    request.headers = HeaderLines(mOtherHeaders);
    request.headers.insert(request.headers.end(), inHeaders.begin(), inHeaders.end());
    // On another origin none of the caller's credentials are added: no Authorization header, user,
    // password or scheme.
    if (inSameOrigin) {
        // Schemes 2 and 6 send the caller's value as it is; the others go through libcurl.
        if (mAuthScheme == 2 || mAuthScheme == 6) {
            if (!mAuthorization.empty())
                request.headers.push_back("Authorization: " + mAuthorization);
        } else {
            request.authScheme = mAuthScheme;
            request.user = mUser;
            request.password = mPassword;
        }
    }
    request.range = mRange;
    return request;
}

// Called by OnSent with each upload percentage; here it does nothing and never stops the request.
Outcome HTTPExchangeComponent::OnRequestProgress(int)
{
    return Outcome();
}

// The outcome when an event handler returns non-zero; FailRequest sees its code and raises no
// Error event for it.
Outcome HTTPExchangeComponent::Aborted()
{
    return Outcome{IPWORKS_ERROR_ABORTED_BY_EVENT,
                   Name() + ": the operation was aborted by an event handler"};
}

Outcome HTTPExchangeComponent::OnConnected(const std::string& inDescription)
{
    EventValues values;
    // The first value 0 marks success, whereas FailRequest's Connected event carries the failure
    // code there.
    values.AddInt(0);
    values.AddText(inDescription);
    return RaiseEvent(Event::kConnected, values) == 0 ? Outcome() : Aborted();
}

Outcome HTTPExchangeComponent::OnCertificate(const ServerCertificate& inCertificate)
{
    EventValues values;
    values.AddBytes(inCertificate.encoded);
    values.AddInt(static_cast<int>(inCertificate.encoded.size()));
    values.AddText(inCertificate.subject);
    values.AddText(inCertificate.issuer);
    values.AddText(inCertificate.status);
    // The handler sees 1 when the status is "OK" and may change it; the value it leaves decides,
    // so it can accept a failed check or refuse a good one.
    const int accept = values.AddInt(inCertificate.status == "OK" ? 1 : 0);
    if (RaiseEvent(Event::kSSLServerAuthentication, values) != 0)
        return Aborted();
    if (values.IntAt(accept) == 0)
        return Outcome{Result::kCertificate,
                       "The server certificate was not accepted: " + inCertificate.status};
    return Outcome();
}

Outcome HTTPExchangeComponent::OnResponseHead(const ResponseHead& inHead)
{
    // Each answer's head replaces the previous one, so after redirects the component shows the
    // final answer.
    mStatusLine = inHead.statusLine;
    mStatus = inHead.status;
    mHeaders = inHead.headers;
    mContentLength = AnnouncedLength(inHead);
    mReceived = 0;
    // Only a 3xx that has a Location is a redirect; a 3xx without one goes on as a final answer.
    if (mStatus >= 300 && mStatus < 400) {
        if (const std::string* location = inHead.Find("Location")) {
            const Outcome redirect = OnRedirect(*location);
            // When this answer is followed, the rest is skipped: no coding check, no file and no
            // StartTransfer event.
            if (redirect.Failed() || mFollowing)
                return redirect;
        }
    }
    // A success whose body cannot be decoded is none: refused before a byte of it is kept.
    if (mStatus < 300 && mMethod != "HEAD") {
        const std::string undecodable = UndecodableCoding(inHead);
        if (!undecodable.empty())
            return Outcome{Result::kContentCoding, undecodable};
    }
    // The file is opened only for an answer WritesToFile accepts, before any byte of the body;
    // CheckAnnounced can refuse at once, from the announced length.
    if (WritesToFile()) {
        mResponseFile = std::make_unique<ResponseFile>(mLocalFile, mFreeSpaceReserveMiB);
        const Outcome room = mResponseFile->CheckAnnounced(mContentLength);
        if (room.Failed())
            return room;
    }
    EventValues values;
    // 1 marks the receiving side; OnSent raises the same event with 0.
    values.AddInt(1);
    return RaiseEvent(Event::kStartTransfer, values) == 0 ? Outcome() : Aborted();
}

Outcome HTTPExchangeComponent::OnRedirect(const std::string& inLocation)
{
    // The Location is resolved against the address of this round, not the first URL of the
    // request.
    const std::string target = ResolveURL(mCurrentURL, inLocation);
    // An empty Location points nowhere, not back to the request's own address.
    mOfferedLocation = inLocation.empty() ? std::string() : target;
    URLParts from;
    URLParts to;
    // Past the limit, or when either address does not parse, nothing is followed and no Redirect
    // event is raised; the 3xx then ends the request as its final answer.
    if (mRedirects >= kMaxRedirects || !ParseURL(mCurrentURL, from) || !ParseURL(target, to))
        return Outcome();
    // Policy 1 offers every redirect, 2 only one that keeps its scheme, so http to https is not
    // offered, and 0 none; the handler can still change the offer.
    const bool follows = mFollowRedirects == 1 || (mFollowRedirects == 2 && from.scheme == to.scheme);
    EventValues values;
    values.AddText(target);
    const int accept = values.AddInt(follows ? 1 : 0);
    if (RaiseEvent(Event::kRedirect, values) != 0)
        return Aborted();
    // The handler's value decides, but a target outside http and https is never followed, whatever
    // the handler answered.
    if (values.IntAt(accept) != 0 && IsWebScheme(to.scheme)) {
        mFollowing = true;
        mLocation = target;
    }
    return Outcome();
}

Outcome HTTPExchangeComponent::OnBody(const char* inBytes, std::size_t inCount)
{
    // The body of a redirect that is followed is nobody's.
    if (mFollowing)
        return Outcome();
    // mReceived counts the bytes that reach this method, and the percentage is built from it.
    mReceived += static_cast<int64_t>(inCount);
    std::string text;
    if (WritesToFile()) {
        const Outcome written = mResponseFile->Write(inBytes, inCount);
        if (written.Failed())
            return written;
    } else {
        // Bytes written to a file are not also handed to the event: its text is then empty, with
        // length 0.
        text.assign(inBytes, inCount);
    }
    EventValues values;
    values.AddInt(1);
    values.AddInt64(mReceived);
    values.AddInt(Percent(mReceived, mContentLength));
    const int length = static_cast<int>(text.size());
    values.AddBytes(std::move(text));
    values.AddInt(length);
    return RaiseEvent(Event::kTransfer, values) == 0 ? Outcome() : Aborted();
}

Outcome HTTPExchangeComponent::OnSent(int64_t inSent, int64_t inTotal)
{
    // The first upload report of a round raises StartTransfer once, with direction 0; RunRequest
    // resets mSending for each round.
    if (!mSending) {
        mSending = true;
        EventValues start;
        start.AddInt(0);
        if (RaiseEvent(Event::kStartTransfer, start) != 0)
            return Aborted();
    }
    const int percent = Percent(inSent, inTotal);
    EventValues values;
    values.AddInt(0);
    values.AddInt64(inSent);
    values.AddInt(percent);
    // An upload report carries no bytes: empty text, length 0.
    values.AddBytes(std::string());
    values.AddInt(0);
    if (RaiseEvent(Event::kTransfer, values) != 0)
        return Aborted();
    return OnRequestProgress(percent);
}

bool HTTPExchangeComponent::ExpectsFile() const
{
    return !mLocalFile.empty() && mMethod != "HEAD";
}

bool HTTPExchangeComponent::WritesToFile() const
{
    // E.g. a GET counts a 206 only when a Range was set, and never a 204 or 201, while any other
    // method takes every 2xx.
    if (!ExpectsFile())
        return false;
    // A GET asks for the file itself: a part of it, or no content, would pass for the whole.
    if (mMethod == "GET")
        return mStatus == 200 || mStatus == 203 || (mStatus == 206 && !mRange.empty());
    return mStatus >= 200 && mStatus < 300;
}

Outcome HTTPExchangeComponent::FinishResponseFile(bool inComplete2xx)
{
    // The file leaves the member first, so it is released on every path, whether or not Commit
    // runs.
    const std::unique_ptr<ResponseFile> file = std::move(mResponseFile);
    return inComplete2xx && file ? file->Commit() : Outcome();
}

int HTTPExchangeComponent::FailRequest(const Outcome& inOutcome)
{
    // An abort by a handler is not reported to the handlers a second time.
    if (inOutcome.code != IPWORKS_ERROR_ABORTED_BY_EVENT) {
        if (IsConnectionFailure(inOutcome.code)) {
            EventValues connection;
            connection.AddInt(inOutcome.code);
            connection.AddText(inOutcome.text);
            // The handler's return value is ignored, since the request has already failed.
            RaiseEvent(Event::kConnected, connection);
        }
        EventValues error;
        error.AddInt(inOutcome.code);
        error.AddText(inOutcome.text);
        RaiseEvent(Event::kError, error);
    }
    return Fail(inOutcome.code, inOutcome.text);
}

}  // namespace IPWorksKit
