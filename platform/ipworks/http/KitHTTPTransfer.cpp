#include "platform/ipworks/http/KitHTTPTransfer.h"

#include "base/EscapedText.h"
#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/IPWorksNumbers.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/KitServerCertificate.h"
#include "platform/ipworks/KitSocketErrors.h"
#include "platform/ipworks/http/KitContentCoding.h"
#include "platform/ipworks/http/KitReceivedBytes.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace IPWorksKit {

namespace {

namespace Result = IPWorks::HTTPResult;

constexpr const char* kAnsweredEarly = "The server answered before it got the whole request body";

// Large blocks keep the number of callbacks per GiB small; libcurl holds one of each per handle.
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr long kSendBufferBytes = 256 * 1024;

void StartLibcurl()
{
    static std::once_flag sStarted;
    std::call_once(sStarted, [] {
        if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
            throw std::runtime_error("libcurl could not start");
    });
}

// The server's text as a message can show it: its characters within the first 64 bytes, control
// characters and what is no UTF-8 text as \xNN per byte, as the log shows file names.
std::string Printable(const std::string& inText)
{
    constexpr std::size_t kShownBytes = 64;
    std::size_t end = 0;
    while (end < inText.size()) {
        const std::size_t length = std::max<std::size_t>(travok::text::Utf8SequenceLength(inText, end), 1);
        if (end + length > kShownBytes)
            break;
        end += length;
    }
    return travok::text::EscapedText(inText.substr(0, end));
}

bool HasHeader(const std::vector<std::string>& inHeaders, const char* inName)
{
    const std::size_t length = std::char_traits<char>::length(inName);
    return std::any_of(inHeaders.begin(), inHeaders.end(), [&](const std::string& header) {
        return header.size() > length && header[length] == ':'
               && strncasecmp(header.c_str(), inName, length) == 0;
    });
}

// The host of a URL without the brackets of an IPv6 literal; empty when it has none.
std::string HostOf(const std::string& inURL)
{
    CURLU* url = curl_url();
    std::string host;
    char* part = nullptr;
    if (url != nullptr && curl_url_set(url, CURLUPART_URL, inURL.c_str(), 0) == CURLUE_OK
        && curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(url);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

int PortOf(const sockaddr_storage& inAddress)
{
    if (inAddress.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(inAddress).sin_port);
    if (inAddress.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(inAddress).sin6_port);
    return -1;
}

int SocketResult(long inErrno, int inFallback)
{
    switch (inErrno) {
    case ECONNREFUSED:
        return Result::kConnectionRefused;
    case ENETUNREACH:
        return Result::kNetworkUnreachable;
    case EHOSTUNREACH:
        return Result::kHostUnreachable;
    case ETIMEDOUT:
        return Result::kConnectionTimedOut;
    case ECONNRESET:
        return Result::kConnectionReset;
    case ECONNABORTED:
    case EPIPE:
        return Result::kConnectionAborted;
    default:
        return inFallback;
    }
}

// The kit's protocol bits, lowest version first, and libcurl's names for them.
struct Protocol {
    int bits;
    long minimum;
    long maximum;
};
constexpr Protocol kProtocols[] = {
    {0xC0, CURL_SSLVERSION_TLSv1_0, CURL_SSLVERSION_MAX_TLSv1_0},
    {0x300, CURL_SSLVERSION_TLSv1_1, CURL_SSLVERSION_MAX_TLSv1_1},
    {0xC00, CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2},
    {0x3000, CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_TLSv1_3},
};

// The range of TLS versions the bits allow; CURL_SSLVERSION_DEFAULT when they name none.
long ProtocolRange(int inBits)
{
    long minimum = -1;
    long maximum = -1;
    for (const Protocol& protocol : kProtocols) {
        if ((inBits & protocol.bits) == 0)
            continue;
        if (minimum < 0)
            minimum = protocol.minimum;
        maximum = protocol.maximum;
    }
    return minimum < 0 ? long(CURL_SSLVERSION_DEFAULT) : minimum | maximum;
}

long AuthenticationOf(int inScheme)
{
    switch (inScheme) {
    case 0:
        return CURLAUTH_BASIC;
    case 1:
        return CURLAUTH_DIGEST;
    case 4:
        return CURLAUTH_NTLM;
    case 5:
        return CURLAUTH_NEGOTIATE;
    default:
        return CURLAUTH_NONE;
    }
}

template <class T>
void SetOption(void* inCurl, CURLoption inOption, T inValue)
{
    const CURLcode result = curl_easy_setopt(static_cast<CURL*>(inCurl), inOption, inValue);
    if (result != CURLE_OK)
        throw std::runtime_error("libcurl refused option " + std::to_string(int(inOption))
                                 + " of the request: " + curl_easy_strerror(result));
}

}  // namespace

TransferListener::~TransferListener() = default;

// libcurl's callbacks. Each runs its work under Guard, so that nothing thrown leaves it.
struct HTTPTransfer::Callbacks {
    template <class Work>
    static bool Guard(HTTPTransfer& ioTransfer, Work&& inWork) noexcept
    {
        try {
            inWork();
            return true;
        } catch (...) {
            ioTransfer.mFailure = std::current_exception();
            return false;
        }
    }

    static HTTPTransfer& Of(void* inSelf) { return *static_cast<HTTPTransfer*>(inSelf); }

    static std::size_t Header(char* inData, std::size_t inSize, std::size_t inCount, void* inSelf) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        const std::size_t length = inSize * inCount;
        const bool ok = Guard(self, [&] { self.OnHeaderLine(std::string(inData, length)); });
        return ok && !self.mStopped.Failed() ? length : 0;
    }

    static std::size_t Write(char* inData, std::size_t inSize, std::size_t inCount, void* inSelf) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        const std::size_t length = inSize * inCount;
        const bool ok = Guard(self, [&] {
            if (self.CheckInterrupt())
                self.OnBodyBytes(inData, length);
        });
        return ok && !self.mStopped.Failed() ? length : 0;
    }

    static std::size_t Read(char* outData, std::size_t inSize, std::size_t inCount, void* inSelf) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        std::size_t length = 0;
        const bool ok = Guard(self, [&] {
            if (!self.CheckInterrupt() || self.mBody == nullptr)
                return;
            try {
                length = self.mBody->Read(outData, std::min(inSize * inCount, self.mReadLimit));
            } catch (const RequestFileError& failure) {
                self.Stop(Outcome{Result::kRequestFile, failure.what()});
                return;
            }
            self.mSent += static_cast<int64_t>(length);
            self.Stop(self.mListener->OnSent(self.mSent, self.mBody->Size()));
        });
        return ok && !self.mStopped.Failed() ? length : CURL_READFUNC_ABORT;
    }

    // libcurl rewinds a body it must send again (an authentication round); only to the start.
    static int Seek(void* inSelf, curl_off_t inOffset, int inOrigin) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        if (self.mBody == nullptr || inOffset != 0 || inOrigin != SEEK_SET)
            return CURL_SEEKFUNC_CANTSEEK;
        self.mBody->Rewind();
        self.mSent = 0;
        return CURL_SEEKFUNC_OK;
    }

    static int Progress(void* inSelf, curl_off_t, curl_off_t inReceived, curl_off_t,
                        curl_off_t inSent) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        const bool ok = Guard(self, [&] {
            if (self.CheckInterrupt())
                self.CheckActivity(static_cast<int64_t>(inReceived + inSent));
        });
        return ok && !self.mStopped.Failed() ? 0 : 1;
    }

    // libcurl says only "Couldn't connect to server" when it gets no socket (no descriptor left):
    // the cause is kept for the failure's text.
    static curl_socket_t OpenSocket(void* inSelf, curlsocktype, curl_sockaddr* inAddress) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        const curl_socket_t socket =
            ::socket(inAddress->family, inAddress->socktype | SOCK_CLOEXEC, inAddress->protocol);
        self.mSocketError = socket == CURL_SOCKET_BAD ? errno : 0;
        if (socket != CURL_SOCKET_BAD && !Guard(self, [&] { self.mSockets.push_back(socket); })) {
            ::close(socket);
            return CURL_SOCKET_BAD;
        }
        return socket;
    }

    static int CloseSocket(void* inSelf, curl_socket_t inSocket) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        self.mSockets.erase(std::remove(self.mSockets.begin(), self.mSockets.end(), inSocket),
                            self.mSockets.end());
        if (self.mExchangeSocket == inSocket) {
            self.mAnswerBytes = self.AnswerBytes();
            self.mExchangeSocket = CURL_SOCKET_BAD;
        }
        return ::close(inSocket);
    }

    static int SocketOption(void* inSelf, curl_socket_t, curlsocktype) noexcept
    {
        Of(inSelf).mNewConnection = true;
        return CURL_SOCKOPT_OK;
    }

    // After the connection is made (TLS handshake included) and before the request goes out.
    static int Prerequest(void* inSelf, char* inAddress, char*, int inPort, int inLocalPort) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        self.mExchangeSocket = self.SocketOf(inPort, inLocalPort);
        // What came before on a connection kept from an earlier exchange, or through a proxy's tunnel,
        // is none of this answer.
        self.mReceivedBefore =
            self.mExchangeSocket == CURL_SOCKET_BAD ? 0 : BytesReceivedOn(self.mExchangeSocket);
        self.mAnswerBytes = 0;
        const bool ok = Guard(self, [&] { self.OnConnectionReady(inAddress, inPort); });
        return ok && !self.mStopped.Failed() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    }

    static CURLcode SSLContext(CURL*, void* inContext, void* inSelf) noexcept
    {
        HTTPTransfer& self = Of(inSelf);
        const bool ok = Guard(self, [&] { PrepareVerification(inContext, self.mHost); });
        return ok ? CURLE_OK : CURLE_ABORTED_BY_CALLBACK;
    }
};

HTTPTransfer::HTTPTransfer()
{
    StartLibcurl();
    mCurl = curl_easy_init();
    if (mCurl == nullptr)
        throw std::runtime_error("libcurl could not make a handle");
}

HTTPTransfer::~HTTPTransfer()
{
    curl_easy_cleanup(static_cast<CURL*>(mCurl));
    curl_slist_free_all(mHeaders);
}

Outcome HTTPTransfer::Perform(const TransferSettings& inSettings, const TransferRequest& inRequest,
                              TransferListener& ioListener)
{
    if (mInterrupted)
        return Outcome{Result::kTimeout, "Operation interrupted"};
    // Such a name never resolves: no name server is asked.
    if (IsInvalidDomainName(HostOf(inRequest.url)))
        return Outcome{Result::kHostNotFound, "Could not resolve host: " + HostOf(inRequest.url)};
    mListener = &ioListener;
    mBody = inRequest.body;
    if (mBody != nullptr)
        mBody->Rewind();
    mSent = 0;
    mHeadReader.Clear();
    mStatusBeforeBody = false;
    mHeadOnly = inRequest.method == "HEAD";
    mDecoder.reset();
    mNewConnection = false;
    mSocketError = 0;
    mExchangeSocket = CURL_SOCKET_BAD;
    mReceivedBefore = 0;
    mAnswerBytes = 0;
    mPlainConnection = strncasecmp(inRequest.url.c_str(), "http:", 5) == 0;
    mStopped = Outcome();
    mFailure = nullptr;
    mTimeoutSeconds = inSettings.timeoutSeconds;
    mMoved = -1;
    mLastMove = std::chrono::steady_clock::now();
    mErrorText[0] = '\0';
    mHost = HostOf(inRequest.url);

    Configure(inSettings, inRequest);
    const CURLcode code = curl_easy_perform(static_cast<CURL*>(mCurl));
    curl_slist_free_all(mHeaders);
    mHeaders = nullptr;
    mListener = nullptr;
    const bool bodySent = BodySent();
    mBody = nullptr;

    if (mFailure)
        std::rethrow_exception(std::exchange(mFailure, nullptr));
    if (mStopped.Failed())
        return mStopped;
    if (code != CURLE_OK)
        return FailureOf(code);
    // libcurl takes a connection that closes after the status line, inside the head, for an answer
    // with no more fields and no body.
    if (!mHeadReader.HasFinalHead())
        return Outcome{Result::kConnectionDropped, EndedInsideHead()};
    // A server that answers before it has read the whole body and closes makes libcurl stop sending
    // and take the answer: a success then would be one for a request the server never had whole.
    if (!bodySent && mHeadReader.Head().status < 300)
        return Outcome{Result::kConnectionDropped, kAnsweredEarly};
    // A coded body whose connection ended cleanly may still end before its coded data does.
    const std::string unfinished = mDecoder ? mDecoder->Finish() : std::string();
    if (!unfinished.empty())
        return Outcome{Result::kContentCoding, BrokenCoding(mHeadReader.Head(), unfinished)};
    return Outcome();
}

bool HTTPTransfer::BodySent() const
{
    if (mBody == nullptr)
        return true;
    // What went into the connection, not only what libcurl took from the body.
    curl_off_t sent = 0;
    curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_SIZE_UPLOAD_T, &sent);
    return mSent >= mBody->Size() && static_cast<int64_t>(sent) >= mBody->Size();
}

bool HTTPTransfer::BodyDelivered() const
{
    if (mBody == nullptr)
        return true;
    if (!BodySent())
        return false;
    // Bytes the server's end has not acknowledged stay in the send queue; a server that answers
    // after reading the body has acknowledged it with its answer at the latest. Where the socket is
    // not known, nothing tells.
    int queued = 0;
    return mExchangeSocket == CURL_SOCKET_BAD || ioctl(mExchangeSocket, SIOCOUTQ, &queued) != 0
           || queued == 0;
}

int64_t HTTPTransfer::AnswerBytes() const
{
    if (mExchangeSocket == CURL_SOCKET_BAD)
        return mAnswerBytes;
    return std::max<int64_t>(BytesReceivedOn(mExchangeSocket) - mReceivedBefore, 0);
}

int HTTPTransfer::SocketOf(int inPeerPort, int inLocalPort) const
{
    for (const int socket : mSockets) {
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof(local);
        socklen_t peerSize = sizeof(peer);
        if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) == 0
            && getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0
            && PortOf(local) == inLocalPort && PortOf(peer) == inPeerPort)
            return socket;
    }
    return CURL_SOCKET_BAD;
}

void HTTPTransfer::Configure(const TransferSettings& inSettings, const TransferRequest& inRequest)
{
    CURL* curl = static_cast<CURL*>(mCurl);
    // A reset keeps the handle's connections, so kept-alive ones serve the next request.
    curl_easy_reset(curl);
    SetOption(curl, CURLOPT_URL, inRequest.url.c_str());
    SetOption(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    SetOption(curl, CURLOPT_NOSIGNAL, 1L);
    SetOption(curl, CURLOPT_FOLLOWLOCATION, 0L);
    SetOption(curl, CURLOPT_ERRORBUFFER, mErrorText);
    // libcurl refuses a new size while it still holds the buffer of a request that failed early;
    // that buffer then serves as it is.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    SetOption(curl, CURLOPT_FORBID_REUSE, inSettings.keepAlive ? 0L : 1L);
    const long resolve[] = {CURL_IPRESOLVE_V4, CURL_IPRESOLVE_V6, CURL_IPRESOLVE_WHATEVER};
    SetOption(curl, CURLOPT_IPRESOLVE, resolve[std::clamp(inSettings.ipVersion, 0, 2)]);

    SetOption(curl, CURLOPT_HEADERFUNCTION, &Callbacks::Header);
    SetOption(curl, CURLOPT_HEADERDATA, this);
    SetOption(curl, CURLOPT_WRITEFUNCTION, &Callbacks::Write);
    SetOption(curl, CURLOPT_WRITEDATA, this);
    SetOption(curl, CURLOPT_NOPROGRESS, 0L);
    SetOption(curl, CURLOPT_XFERINFOFUNCTION, &Callbacks::Progress);
    SetOption(curl, CURLOPT_XFERINFODATA, this);
    SetOption(curl, CURLOPT_OPENSOCKETFUNCTION, &Callbacks::OpenSocket);
    SetOption(curl, CURLOPT_OPENSOCKETDATA, this);
    SetOption(curl, CURLOPT_CLOSESOCKETFUNCTION, &Callbacks::CloseSocket);
    SetOption(curl, CURLOPT_CLOSESOCKETDATA, this);
    SetOption(curl, CURLOPT_SOCKOPTFUNCTION, &Callbacks::SocketOption);
    SetOption(curl, CURLOPT_SOCKOPTDATA, this);
    SetOption(curl, CURLOPT_PREREQFUNCTION, &Callbacks::Prerequest);
    SetOption(curl, CURLOPT_PREREQDATA, this);

    // Only the proxy the caller names: never one from the environment.
    if (inSettings.proxyServer.empty()) {
        SetOption(curl, CURLOPT_PROXY, "");
    } else {
        SetOption(curl, CURLOPT_PROXY, ("http://" + inSettings.proxyServer).c_str());
        SetOption(curl, CURLOPT_PROXYPORT, long(inSettings.proxyPort));
        SetOption(curl, CURLOPT_PROXYUSERNAME, inSettings.proxyUser.c_str());
        SetOption(curl, CURLOPT_PROXYPASSWORD, inSettings.proxyPassword.c_str());
        SetOption(curl, CURLOPT_HTTPPROXYTUNNEL, inSettings.proxyTunnel ? 1L : 0L);
        SetOption(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    const long authentication = AuthenticationOf(inRequest.authScheme);
    if (authentication != CURLAUTH_NONE && !inRequest.user.empty()) {
        SetOption(curl, CURLOPT_HTTPAUTH, authentication);
        SetOption(curl, CURLOPT_USERNAME, inRequest.user.c_str());
        SetOption(curl, CURLOPT_PASSWORD, inRequest.password.c_str());
    }
    if (!inRequest.range.empty())
        SetOption(curl, CURLOPT_RANGE, inRequest.range.c_str());

    // Bodies arrive decoded, by our decoder rather than libcurl's, which never tells whether a coded
    // stream reached its end. A range counts the bytes as sent, so it asks for them unencoded; a
    // caller's own Accept-Encoding takes the place of ours.
    SetOption(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (!HasHeader(inRequest.headers, "Accept-Encoding")) {
        const std::string offered = inRequest.range.empty() ? DecodedCodings() : "identity";
        mHeaders = curl_slist_append(mHeaders, ("Accept-Encoding: " + offered).c_str());
    }
    for (const std::string& header : inRequest.headers)
        mHeaders = curl_slist_append(mHeaders, header.c_str());
    // The kit never waits for "100 Continue": a server that does not send it would stall a body.
    mHeaders = curl_slist_append(mHeaders, "Expect:");
    ConfigureBody(inSettings, inRequest);
    SetOption(curl, CURLOPT_HTTPHEADER, mHeaders);
    ConfigureTLS(inSettings, inRequest);
}

void HTTPTransfer::ConfigureBody(const TransferSettings& inSettings, const TransferRequest& inRequest)
{
    CURL* curl = static_cast<CURL*>(mCurl);
    const bool sendsBody = inRequest.method == "POST" || inRequest.method == "PUT";
    if (!sendsBody) {
        if (inRequest.method == "HEAD")
            SetOption(curl, CURLOPT_NOBODY, 1L);
        else if (inRequest.method != "GET")
            SetOption(curl, CURLOPT_CUSTOMREQUEST, inRequest.method.c_str());
        return;
    }
    const bool chunked = inSettings.chunked && inRequest.body != nullptr;
    const curl_off_t size = chunked ? -1 : (inRequest.body != nullptr ? inRequest.body->Size() : 0);
    mReadLimit = chunked && inSettings.chunkSize > 0 ? std::size_t(inSettings.chunkSize)
                                                     : std::numeric_limits<std::size_t>::max();
    if (chunked)
        mHeaders = curl_slist_append(mHeaders, "Transfer-Encoding: chunked");
    SetOption(curl, CURLOPT_READFUNCTION, &Callbacks::Read);
    SetOption(curl, CURLOPT_READDATA, this);
    SetOption(curl, CURLOPT_SEEKFUNCTION, &Callbacks::Seek);
    SetOption(curl, CURLOPT_SEEKDATA, this);
    SetOption(curl, CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferBytes);
    if (inRequest.method == "PUT") {
        SetOption(curl, CURLOPT_UPLOAD, 1L);
        SetOption(curl, CURLOPT_INFILESIZE_LARGE, size);
        return;
    }
    SetOption(curl, CURLOPT_POST, 1L);
    SetOption(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
    // libcurl would name a form type of its own for a POST that names none.
    if (!HasHeader(inRequest.headers, "Content-Type"))
        mHeaders = curl_slist_append(mHeaders, "Content-Type:");
}

void HTTPTransfer::ConfigureTLS(const TransferSettings& inSettings, const TransferRequest&)
{
    CURL* curl = static_cast<CURL*>(mCurl);
    // libcurl's own checks are off: the handshake always completes, OpenSSL's verdict against the
    // system's store and the host name goes to the listener, which decides before anything is sent.
    SetOption(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    SetOption(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    SetOption(curl, CURLOPT_SSL_CTX_FUNCTION, &Callbacks::SSLContext);
    SetOption(curl, CURLOPT_SSL_CTX_DATA, this);
    // Every new connection is judged by a full handshake of its own.
    SetOption(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    SetOption(curl, CURLOPT_SSLVERSION, ProtocolRange(inSettings.sslProtocols));
    if (!inSettings.cipherSuites.empty() && inSettings.cipherSuites != "*")
        SetOption(curl, CURLOPT_SSL_CIPHER_LIST, inSettings.cipherSuites.c_str());
}

void HTTPTransfer::OnHeaderLine(const std::string& inLine)
{
    if (inLine.compare(0, 5, "HTTP/") == 0)
        mStatusBeforeBody = !BodyDelivered();
    switch (mHeadReader.Add(inLine)) {
    case ResponseHeadReader::Step::kMore:
        return;
    case ResponseHeadReader::Step::kNoStatus:
        // A line libcurl took for a status ("HTTP/2 4294967496" it reads as 200) names none.
        Stop(Outcome{Result::kHTTPStatus, "The answer's status line names no status: "
                                              + Printable(mHeadReader.Head().statusLine)});
        return;
    case ResponseHeadReader::Step::kFinalHead: {
        const ResponseHead& head = mHeadReader.Head();
        // Answers to HEAD, 204 and 304 have no body, coded or not.
        const bool hasBody = !mHeadOnly && head.status != 204 && head.status != 304;
        mDecoder = hasBody ? DecoderFor(head) : nullptr;
        Stop(mListener->OnResponseHead(head));
        // A success that comes before the server can have read the whole body (whatever the socket
        // buffers took of it) is one for a request it never had whole; its head says what came.
        if (mStatusBeforeBody && head.status < 300)
            Stop(Outcome{Result::kConnectionDropped, kAnsweredEarly});
        return;
    }
    }
}

void HTTPTransfer::OnConnectionReady(const char* inAddress, int inPort)
{
    if (mNewConnection) {
        mNewConnection = false;
        Stop(mListener->OnConnected(std::string("Connected to ") + (inAddress != nullptr ? inAddress : "")
                                    + " port " + std::to_string(inPort)));
        if (mStopped.Failed())
            return;
    }
    curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK
        || session == nullptr || session->backend != CURLSSLBACKEND_OPENSSL || session->internals == nullptr)
        return;
    // A kept connection was judged when it was made.
    if (IsAccepted(session->internals))
        return;
    Stop(mListener->OnCertificate(DescribeServerCertificate(session->internals)));
    if (!mStopped.Failed())
        MarkAccepted(session->internals);
}

void HTTPTransfer::OnBodyBytes(const char* inBytes, std::size_t inCount)
{
    if (!mDecoder) {
        Stop(mListener->OnBody(inBytes, inCount));
        return;
    }
    // A small block may decode to much: an interrupt counts between its pieces too.
    const std::string broken =
        mDecoder->Decode(inBytes, inCount, [this](const char* inDecoded, std::size_t inDecodedCount) {
            if (CheckInterrupt())
                Stop(mListener->OnBody(inDecoded, inDecodedCount));
            return !mStopped.Failed();
        });
    if (!broken.empty())
        Stop(Outcome{Result::kContentCoding, BrokenCoding(mHeadReader.Head(), broken)});
}

bool HTTPTransfer::CheckInterrupt()
{
    if (mInterrupted)
        Stop(Outcome{Result::kTimeout, "Operation interrupted"});
    return !mStopped.Failed();
}

void HTTPTransfer::CheckActivity(int64_t inMoved)
{
    const auto now = std::chrono::steady_clock::now();
    if (inMoved != mMoved) {
        mMoved = inMoved;
        mLastMove = now;
        return;
    }
    if (mTimeoutSeconds > 0 && now - mLastMove >= std::chrono::seconds(mTimeoutSeconds))
        Stop(Outcome{Result::kTimeout,
                     "Timeout: nothing moved for " + std::to_string(mTimeoutSeconds) + " seconds"});
}

void HTTPTransfer::Stop(Outcome inOutcome)
{
    if (inOutcome.Failed() && !mStopped.Failed())
        mStopped = std::move(inOutcome);
}

std::string HTTPTransfer::EndedInsideHead() const
{
    const ResponseHead& head = mHeadReader.Head();
    std::string text = "The answer ended inside its head";
    if (head.statusLine.empty())
        return text;
    text += ", after \"" + Printable(head.statusLine) + "\"";
    if (!head.headers.empty())
        text += " and " + std::to_string(head.headers.size())
                + (head.headers.size() == 1 ? " header field" : " header fields");
    return text;
}

Outcome HTTPTransfer::FailureOf(int inCurlCode) const
{
    const CURLcode code = static_cast<CURLcode>(inCurlCode);
    std::string text =
        mErrorText[0] != '\0' ? std::string(mErrorText) : std::string(curl_easy_strerror(code));
    long osErrno = 0;
    curl_easy_getinfo(static_cast<CURL*>(mCurl), CURLINFO_OS_ERRNO, &osErrno);
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Outcome{Result::kBadScheme, text};
    case CURLE_URL_MALFORMAT:
        return Outcome{Result::kNoHost, text};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return Outcome{Result::kHostNotFound, text};
    case CURLE_COULDNT_CONNECT:
        // Without a socket nothing was refused: the system's reason is the failure.
        if (mSocketError != 0)
            return Outcome{SocketErrorCode(mSocketError),
                           text + " (no socket: " + std::strerror(mSocketError) + ")"};
        return Outcome{SocketResult(osErrno, Result::kConnectionRefused), text};
    case CURLE_OPERATION_TIMEDOUT:
        return Outcome{Result::kTimeout, text};
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return Outcome{SocketResult(osErrno, Result::kConnectionReset), text};
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        // A length in a head that never ended is no body's: what came is the head's beginning.
        if (!mHeadReader.Head().statusLine.empty() && !mHeadReader.HasFinalHead())
            return Outcome{Result::kConnectionDropped, EndedInsideHead()};
        // libcurl keeps a line without its end to itself and calls what came before the close nothing.
        if (const int64_t came = mPlainConnection ? AnswerBytes() : 0; code == CURLE_GOT_NOTHING && came > 0)
            return Outcome{Result::kConnectionDropped,
                           "The answer ended inside its status line, after " + std::to_string(came)
                               + (came == 1 ? " byte" : " bytes") + " without a line end"};
        return Outcome{Result::kConnectionDropped, text};
    case CURLE_SSL_CONNECT_ERROR:
        return Outcome{Result::kHandshake, text};
    case CURLE_PEER_FAILED_VERIFICATION:
        return Outcome{Result::kCertificate, text};
    case CURLE_BAD_CONTENT_ENCODING:
        return Outcome{Result::kContentCoding, BrokenCoding(mHeadReader.Head(), text)};
    case CURLE_OUT_OF_MEMORY:
        // libcurl refuses a head line above its limit as a want of memory.
        if (!mHeadReader.HasFinalHead())
            return Outcome{IPWORKS_ERROR_INTERNAL, "A line of the answer's head is longer than "
                                                       + std::to_string(CURL_MAX_HTTP_HEADER)
                                                       + " bytes (100 KiB)"};
        return Outcome{IPWORKS_ERROR_INTERNAL, text};
    default:
        return Outcome{IPWORKS_ERROR_INTERNAL, text};
    }
}

}  // namespace IPWorksKit
