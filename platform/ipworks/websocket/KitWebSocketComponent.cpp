/*
 * Implements the kit's WebSocket component as a blocking front over an asynchronous Beast session.
 * Each step is started on the component's own io_context and run there until it completes or its
 * deadline passes (Await, RunUntil). Connect resolves and connects, optionally through an HTTP
 * CONNECT tunnel, then does the TLS handshake with a ServerCertificate event for secure URLs and
 * the WebSocket upgrade, and starts one outstanding read. OnRead turns reads and the connection's
 * end into PendingEvent entries, and RaisePending delivers them from ProcessEvents or Disconnect,
 * not from inside Asio's handlers. mOpen tracks the live stream; mReportedConnected tracks whether
 * Connected was raised without a Disconnected after it.
 */
#include "platform/ipworks/websocket/KitWebSocketComponent.h"

#include "platform/ipworks/KitBoundedValue.h"
#include "platform/ipworks/KitCertificateText.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/KitSocketErrors.h"
#include "platform/ipworks/websocket/KitWebSocketURL.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/error.hpp>

#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace IPWorksKit {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace Event = IPWorks::WebSocketNumbers::Event;

// These are the DataFormat values; 3 is the only proxy mode accepted.
constexpr int kTextFormat = 1;
constexpr int kBinaryFormat = 2;
constexpr int kTunnelMode = 3;
// One read asks for up to 64 KiB, so a message may arrive as several DataIn parts.
constexpr std::size_t kReadChunk = 64 * 1024;
// Bounds the rounds of one ProcessEvents call.
constexpr int kRoundsPerCall = 64;

// Kit codes of the failures that are not socket failures.
enum : int {
    kProtocolError = 151,
    kHandshakeFailed = 276,
    kCertificateRefused = 280,
};

std::string Base64(const std::string& inBytes)
{
    // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
    // writes. For example, 5 bytes give 4*2+1 = 9, resized to the 8 returned.
    std::string encoded(4 * ((inBytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(inBytes.data()),
                                       static_cast<int>(inBytes.size()));
    encoded.resize(static_cast<std::size_t>(length));
    return encoded;
}

bool IsAddress(const std::string& inHost)
{
    boost::system::error_code error;
    asio::ip::make_address(inHost, error);
    return !error;
}

bool IsWebSocketError(const boost::system::error_code& inError)
{
    // Beast's WebSocket errors share one category, so comparing with that of error::closed tells a
    // protocol failure from a socket failure.
    return inError.category() == websocket::make_error_code(websocket::error::closed).category();
}

// The code of a failure on an open connection: socket failures keep theirs, WebSocket protocol
// failures are protocol errors.
int ConnectionErrorCode(const boost::system::error_code& inError)
{
    return IsWebSocketError(inError) ? int(kProtocolError) : SocketErrorCode(inError);
}

}  // namespace

WebSocketComponent::WebSocketComponent(const ComponentSetup& inSetup) : Component(inSetup)
{
    // SelectWaitMillis is the wait in ProcessEvents, Timeout is the deadline of each Connect, Send
    // and Disconnect, and CloseTimeout is used by WatchClosing.
    GetSettings().AddInt("SelectWaitMillis", mSelectWaitMillis);
    GetSettings().AddBool("UsePlatformCertVerification", mUsePlatformCertVerification);
    GetSettings().Add(
        "Timeout",
        [this](const std::string& inValue) {
            return ParseBounded(inValue, 1, 3600, mTimeoutSeconds) ? int(IPWORKS_OK)
                                                                   : int(IPWORKS_ERROR_INVALID_VALUE);
        },
        [this] { return std::to_string(mTimeoutSeconds); });
    GetSettings().Add(
        "CloseTimeout",
        [this](const std::string& inValue) {
            return ParseBounded(inValue, 1, 3600, mCloseTimeoutSeconds) ? int(IPWORKS_OK)
                                                                        : int(IPWORKS_ERROR_INVALID_VALUE);
        },
        [this] { return std::to_string(mCloseTimeoutSeconds); });
}

WebSocketComponent::~WebSocketComponent()
{
    // Teardown runs the cancelled handlers to completion; they capture this, so that must happen
    // before destruction.
    Teardown();
}

const ComponentTable<WebSocketComponent>& WebSocketComponent::Table()
{
    using C = WebSocketComponent;
    namespace P = IPWorks::WebSocketNumbers::Property;
    namespace M = IPWorks::WebSocketNumbers::Method;
    // ProxyAutoDetect always reads 0 and ProxyMode always reads 3; the proxy password and
    // DataToSend are write-only.
    static const ComponentTable<C> sTable(
        {
            IntProperty<C>(P::kProxyAutoDetect, &C::SetProxyAutoDetect, [](C&) { return 0; }),
            IntProperty<C>(P::kConnected, nullptr, [](C& c) { return c.IsConnected() ? 1 : 0; }),
            IntProperty<C>(P::kDataFormat, &C::SetDataFormat, &C::GetDataFormat),
            BytesProperty<C>(P::kDataToSend, &C::Send, nullptr),
            TextProperty<C>(P::kProxyPassword, &C::SetProxyPassword, nullptr),
            IntProperty<C>(P::kProxyPort, &C::SetProxyPort, &C::GetProxyPort),
            TextProperty<C>(P::kProxyServer, &C::SetProxyServer, [](C& c) { return c.GetProxyServer(); }),
            IntProperty<C>(P::kProxyMode, &C::SetProxyMode, [](C&) { return kTunnelMode; }),
            TextProperty<C>(P::kProxyUser, &C::SetProxyUser, [](C& c) { return c.GetProxyUser(); }),
        },
        {
            ConfigMethod<C>(M::kConfig),
            {M::kConnect, [](C& c, MethodCall& call) { return c.Connect(call.Text(0)); }},
            {M::kDisconnect, [](C& c, MethodCall&) { return c.Disconnect(); }},
            {M::kProcessEvents, [](C& c, MethodCall&) { return c.ProcessEvents(); }},
        });
    return sTable;
}

int WebSocketComponent::SetProxyAutoDetect(int inValue)
{
    if (inValue != 0)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, "WebSocket: automatic proxy detection is not offered");
    return Succeed();
}

int WebSocketComponent::SetProxyPassword(const std::string& inPassword)
{
    mProxyPassword = inPassword;
    return Succeed();
}

int WebSocketComponent::SetProxyPort(int inPort)
{
    return SetBounded(*this, mProxyPort, inPort, 1, 65535, "proxy port");
}

int WebSocketComponent::SetProxyServer(const std::string& inServer)
{
    // An empty value clears the proxy, so OpenTransport then connects directly.
    if (!inServer.empty() && !IsHostNameOrAddress(inServer))
        return Fail(IPWORKS_ERROR_INVALID_VALUE,
                    "WebSocket: \"" + inServer + "\" is not a host name or address");
    mProxyServer = inServer;
    return Succeed();
}

int WebSocketComponent::SetProxyMode(int inMode)
{
    if (inMode != kTunnelMode)
        return Fail(IPWORKS_ERROR_INVALID_VALUE,
                    "WebSocket: only proxy mode 3 (a CONNECT tunnel) is offered");
    return Succeed();
}

int WebSocketComponent::SetProxyUser(const std::string& inUser)
{
    mProxyUser = inUser;
    return Succeed();
}

int WebSocketComponent::SetDataFormat(int inFormat)
{
    if (inFormat != kTextFormat && inFormat != kBinaryFormat)
        return Fail(IPWORKS_ERROR_INVALID_VALUE, "WebSocket: data format " + std::to_string(inFormat)
                                                     + " is neither 1 (text) nor 2 (binary)");
    mDataFormat = inFormat;
    return Succeed();
}

WebSocketComponent::Clock::time_point WebSocketComponent::Deadline() const
{
    return Clock::now() + std::chrono::seconds(mTimeoutSeconds);
}

bool WebSocketComponent::RunUntil(const bool& inDone, Clock::time_point inDeadline)
{
    while (!inDone) {
        // run_one_until leaves the context stopped once it runs out of work, and a stopped context
        // runs nothing until it is restarted.
        if (mIo.stopped())
            mIo.restart();
        if (Clock::now() >= inDeadline)
            return false;
        const std::size_t ran = mIo.run_one_until(inDeadline);
        // Called after each handler, so the close timer is armed as soon as the session stops
        // being open while a read is outstanding.
        WatchClosing();
        // With no handler run and no work left, nothing can set done any more, so the loop returns
        // instead of spinning until the deadline.
        if (ran == 0 && mIo.stopped())
            return inDone;  // nothing left that could complete
    }
    return true;
}

template <class Start>
boost::system::error_code WebSocketComponent::Await(Start&& inStart, Clock::time_point inDeadline)
{
    bool done = false;
    boost::system::error_code result;
    // The handler ignores any further arguments, such as bytes transferred, so one helper serves
    // connect, write, read, handshake and close.
    inStart([&done, &result](boost::system::error_code inError, auto&&...) {
        result = inError;
        done = true;
    });
    if (RunUntil(done, inDeadline))
        return result;
    // On timeout the socket is closed to cancel the operation. The context then runs without a
    // deadline until the handler has run, because it writes to done and result in this frame.
    boost::system::error_code ignored;
    mSession->Transport().socket().close(ignored);
    RunUntil(done, Clock::time_point::max());
    return asio::error::timed_out;
}

int WebSocketComponent::Connect(const std::string& inURL)
{
    // Tests mReportedConnected rather than mOpen, so a connection whose end is queued but not yet
    // raised still counts as connected.
    if (mReportedConnected)
        return Fail(kAlreadyConnected, "WebSocket: already connected; disconnect first");
    WebSocketURL url;
    std::string error;
    if (!ParseWebSocketURL(inURL, url, error))
        return Fail(IPWORKS_ERROR_INVALID_VALUE, error);
    // Drops any session from an earlier connection, and then its undelivered events.
    Teardown();
    mPending.clear();
    if (url.secure) {
        mTLS = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        // TLS 1.2 is the lowest version offered.
        SSL_CTX_set_min_proto_version(mTLS->native_handle(), TLS1_2_VERSION);
        mTLS->set_default_verify_paths();
        mTLS->set_verify_mode(asio::ssl::verify_peer);
        // Every certificate passes the handshake; the first failure of its check is kept and the
        // user decides in the ServerCertificate event before anything is sent.
        mTLS->set_verify_callback([this](bool inPreverified, asio::ssl::verify_context& ioContext) {
            if (!inPreverified && mFirstVerifyError == X509_V_OK)
                mFirstVerifyError = X509_STORE_CTX_get_error(ioContext.native_handle());
            return true;
        });
    }
    mSession = MakeWebSocketSession(mIo, mTLS.get());
    // One deadline covers every stage. For example, with Timeout 30 and 10 s spent connecting, 20
    // s remain for the TLS handshake and the upgrade.
    const Clock::time_point deadline = Deadline();
    int result = OpenTransport(url, deadline, error);
    if (result == IPWORKS_OK && url.secure)
        result = HandshakeTLS(url, deadline, error);
    if (result == IPWORKS_OK)
        result = HandshakeWebSocket(url, deadline, error);
    if (result != IPWORKS_OK) {
        Teardown();
        // An abort from the ServerCertificate handler is reported as an abort rather than with a
        // message.
        return result == IPWORKS_ERROR_ABORTED_BY_EVENT ? FailAbortedByEvent() : Fail(result, error);
    }
    mOpen = true;
    mReportedConnected = true;
    // Reading is started before Connected is raised, so data from the server is received from the
    // next run of the context on.
    StartReading();
    EventValues values;
    values.AddInt(0);
    values.AddText("OK");
    if (RaiseEvent(Event::kConnected, values) != 0) {
        // mReportedConnected is cleared because no Disconnected event will follow this abort.
        Teardown();
        mReportedConnected = false;
        return FailAbortedByEvent();
    }
    return Succeed();
}

int WebSocketComponent::OpenTransport(const WebSocketURL& inURL, Clock::time_point inDeadline,
                                      std::string& outError)
{
    // Through a proxy, TCP goes to ProxyServer:ProxyPort and the URL's host appears only in the
    // CONNECT request.
    const bool viaProxy = !mProxyServer.empty();
    const std::string host = viaProxy ? mProxyServer : inURL.host;
    const unsigned short port = viaProxy ? static_cast<unsigned short>(mProxyPort) : inURL.port;
    std::vector<asio::ip::address> addresses;
    // AF_UNSPEC resolves both families; async_connect tries the endpoints in order until one
    // connects.
    const int resolved = ResolveHost(host, AF_UNSPEC, addresses, outError);
    if (resolved != 0) {
        outError = "WebSocket: " + outError;
        return resolved;
    }
    std::vector<asio::ip::tcp::endpoint> endpoints;
    for (const asio::ip::address& address : addresses)
        endpoints.emplace_back(address, port);
    const boost::system::error_code error = Await(
        [&](auto inDone) { mSession->Transport().async_connect(endpoints, std::move(inDone)); }, inDeadline);
    if (error) {
        outError = SocketErrorText("WebSocket: connect to " + host + ":" + std::to_string(port), error);
        return SocketErrorCode(error);
    }
    return viaProxy ? OpenTunnel(inURL, inDeadline, outError) : IPWORKS_OK;
}

int WebSocketComponent::OpenTunnel(const WebSocketURL& inURL, Clock::time_point inDeadline,
                                   std::string& outError)
{
    // The CONNECT target and the Host header are both the URL's authority; 11 is HTTP/1.1.
    http::request<http::empty_body> request{http::verb::connect, inURL.Authority(), 11};
    request.set(http::field::host, inURL.Authority());
    if (!mProxyUser.empty())
        request.set(http::field::proxy_authorization, "Basic " + Base64(mProxyUser + ":" + mProxyPassword));
    boost::system::error_code error =
        Await([&](auto inDone) { http::async_write(mSession->Transport(), request, std::move(inDone)); },
              inDeadline);
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // the answer to CONNECT has no body: the tunnel follows
    beast::flat_buffer buffer;
    // The read is skipped when the write failed, and both failures are reported the same way.
    if (!error)
        error = Await(
            [&](auto inDone) { http::async_read(mSession->Transport(), buffer, parser, std::move(inDone)); },
            inDeadline);
    const std::string proxy = mProxyServer + ":" + std::to_string(mProxyPort);
    if (error) {
        outError = SocketErrorText("WebSocket: the proxy " + proxy, error);
        return SocketErrorCode(error);
    }
    const auto& response = parser.get();
    // Any status but 200 refuses the tunnel, for example "407 Proxy Authentication Required",
    // reported as a protocol error.
    if (response.result() != http::status::ok) {
        outError = "WebSocket: the proxy " + proxy + " refused the tunnel to " + inURL.Authority() + ": "
                   + std::to_string(response.result_int()) + " " + std::string(response.reason());
        return kProtocolError;
    }
    return IPWORKS_OK;
}

int WebSocketComponent::HandshakeTLS(const WebSocketURL& inURL, Clock::time_point inDeadline,
                                     std::string& outError)
{
    SSL* tls = mSession->NativeTLS();
    X509_VERIFY_PARAM* check = SSL_get0_param(tls);
    // An IP literal is checked against the certificate's addresses and sends no SNI. A name is
    // sent as SNI and checked as a host name.
    if (IsAddress(inURL.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(check, inURL.host.c_str());
    } else {
        SSL_set_tlsext_host_name(tls, inURL.host.c_str());
        X509_VERIFY_PARAM_set1_host(check, inURL.host.c_str(), 0);
    }
    // Reset before each handshake, so an error kept from an earlier connection does not carry
    // over.
    mFirstVerifyError = X509_V_OK;
    const boost::system::error_code error =
        Await([&](auto inDone) { mSession->AsyncTLSHandshake(std::move(inDone)); }, inDeadline);
    if (error) {
        outError = SocketErrorText("WebSocket: TLS handshake with " + inURL.Authority(), error);
        // A timeout keeps its own code; every other handshake failure becomes 276.
        return error == asio::error::timed_out ? int(kTimedOut) : int(kHandshakeFailed);
    }
    return CheckCertificate(inURL, outError);
}

int WebSocketComponent::CheckCertificate(const WebSocketURL& inURL, std::string& outError)
{
    std::unique_ptr<X509, decltype(&X509_free)> certificate(SSL_get1_peer_certificate(mSession->NativeTLS()),
                                                            &X509_free);
    if (!certificate) {
        outError = "WebSocket: " + inURL.Authority() + " sent no certificate";
        return kCertificateRefused;
    }
    // The status is "OK" or OpenSSL's text for the first verification error.
    const std::string status =
        mFirstVerifyError == X509_V_OK ? "OK" : X509_verify_cert_error_string(mFirstVerifyError);
    EventValues values;
    values.AddBytes(CertificateDERBytes(certificate.get()));
    values.AddText(CertificateNameText(X509_get_subject_name(certificate.get())));
    values.AddText(CertificateNameText(X509_get_issuer_name(certificate.get())));
    values.AddText(status);
    // The accept flag starts at 1 only when verification passed, and the handler may change it.
    // The index is kept to read it back: an untrusted certificate is refused unless the handler
    // sets 1.
    const int accept = values.AddInt(mFirstVerifyError == X509_V_OK ? 1 : 0);
    if (RaiseEvent(Event::kServerCertificate, values) != 0)
        return IPWORKS_ERROR_ABORTED_BY_EVENT;
    if (values.IntAt(accept) == 0) {
        outError = "WebSocket: the certificate of " + inURL.Authority() + " was refused: " + status;
        return kCertificateRefused;
    }
    return IPWORKS_OK;
}

int WebSocketComponent::HandshakeWebSocket(const WebSocketURL& inURL, Clock::time_point inDeadline,
                                           std::string& outError)
{
    websocket::response_type response;
    const boost::system::error_code error = Await(
        [&](auto inDone) {
            mSession->AsyncHandshake(inURL.HostHeader(), inURL.target, response, std::move(inDone));
        },
        inDeadline);
    if (!error)
        return IPWORKS_OK;
    // The server answered in HTTP but did not upgrade; its status and reason are reported.
    if (error == websocket::error::upgrade_declined) {
        outError = "WebSocket: " + inURL.Authority() + " declined the upgrade: "
                   + std::to_string(response.result_int()) + " " + std::string(response.reason());
        return kProtocolError;
    }
    outError = SocketErrorText("WebSocket: handshake with " + inURL.Authority(), error);
    return ConnectionErrorCode(error);
}

void WebSocketComponent::StartReading()
{
    // At most one read is outstanding. RaisePending restarts it after a part is delivered, so
    // unread data waits in the socket meanwhile.
    if (!mOpen || mReading)
        return;
    mReading = true;
    mSession->AsyncReadSome(mReadBuffer, kReadChunk,
                            [this](boost::system::error_code inError, std::size_t) { OnRead(inError); });
}

void WebSocketComponent::WatchClosing()
{
    // Arms the timer once per connection: only while a read is outstanding, the session reports
    // itself no longer open, and neither Disconnect nor Teardown is handling the end.
    if (!mSession || !mReading || mClosing || mWatchingClose || mSession->IsOpen())
        return;
    mWatchingClose = true;
    mCloseTimer.expires_after(std::chrono::seconds(mCloseTimeoutSeconds));
    mCloseTimer.async_wait([this](const boost::system::error_code& inError) {
        // A cancellation from OnRead or Teardown arrives as an error, and the timer then does
        // nothing.
        if (inError || !mSession)
            return;
        // The stream waits for the end of the connection: it now comes at once, and the read
        // ends with the reason the stream closed for.
        mCloseTimedOut = true;
        boost::system::error_code ignored;
        mSession->Transport().socket().shutdown(asio::ip::tcp::socket::shutdown_receive, ignored);
    });
}

void WebSocketComponent::OnRead(const boost::system::error_code& inError)
{
    mReading = false;
    // Any read completion makes the close timeout moot.
    mCloseTimer.cancel();
    // Disconnect and Teardown report the end themselves, so a read completing during them is
    // dropped.
    if (mClosing)
        return;
    if (!inError) {
        PendingEvent event;
        event.id = Event::kDataIn;
        event.text = beast::buffers_to_string(mReadBuffer.data());
        event.textFormat = mSession->GotText();
        event.last = mSession->IsMessageDone();
        // The buffer is emptied after the copy, so the next read starts with it empty.
        mReadBuffer.consume(mReadBuffer.size());
        mPending.push_back(std::move(event));
        return;
    }
    mOpen = false;
    const websocket::close_reason reason = mSession->CloseReason();
    // Over TLS a close that timed out ends the read with the cut TLS stream, whatever the cause.
    const bool serverClosed =
        inError == websocket::error::closed || (mCloseTimedOut && reason.code != websocket::close_code::none);
    // The cases are tried in order: a server close (code and reason, no Error), a Beast protocol
    // error with its message, a violation followed by the close timeout, and otherwise a lost
    // connection.
    if (serverClosed)
        QueueEnd(reason.code, std::string(reason.reason.data(), reason.reason.size()), false);
    else if (IsWebSocketError(inError))
        QueueEnd(kProtocolError, "WebSocket: protocol violation by the server: " + inError.message(), true);
    else if (mCloseTimedOut)
        QueueEnd(kProtocolError,
                 "WebSocket: protocol violation by the server, which then kept the connection open", true);
    else
        QueueEnd(ConnectionErrorCode(inError), SocketErrorText("WebSocket: connection lost", inError), true);
}

void WebSocketComponent::QueueEnd(int inCode, const std::string& inText, bool inWithError)
{
    // Error is queued before Disconnected, so the handler learns the cause before the end.
    if (inWithError)
        mPending.push_back(PendingEvent{Event::kError, inCode, inText, false, false});
    mPending.push_back(PendingEvent{Event::kDisconnected, inCode, inText, false, false});
}

int WebSocketComponent::RaisePending()
{
    while (!mPending.empty()) {
        // Removed before raising, so an abort leaves queued only the events not yet raised.
        const PendingEvent event = std::move(mPending.front());
        mPending.pop_front();
        EventValues values;
        if (event.id == Event::kDataIn) {
            values.AddInt(event.textFormat ? kTextFormat : kBinaryFormat);
            values.AddBytes(event.text);
            values.AddInt(event.last ? 1 : 0);
        } else {
            values.AddInt(event.code);
            values.AddText(event.text);
        }
        if (event.id == Event::kDisconnected) {
            // Torn down before Disconnected is raised, so the handler sees Connected at 0 and may
            // call Connect again.
            Teardown();
            mReportedConnected = false;
        }
        const int answer = RaiseEvent(event.id, values);
        // Reading goes on once the part is handed over, so parts never pile up here.
        if (event.id == Event::kDataIn)
            StartReading();
        if (answer != 0)
            return FailAbortedByEvent();
    }
    return Succeed();
}

int WebSocketComponent::ProcessEvents()
{
    // Waits only when nothing is queued, so queued events are delivered at once; a negative
    // SelectWaitMillis waits 0 ms.
    if (mSession && mPending.empty()) {
        if (mIo.stopped())
            mIo.restart();
        mIo.run_one_for(std::chrono::milliseconds(std::max(0, mSelectWaitMillis)));
        WatchClosing();
    }
    // What has arrived meanwhile is handed on in the same call, within a bound so that a busy peer
    // cannot keep the caller here.
    for (int round = 0; round < kRoundsPerCall; ++round) {
        if (mSession) {
            if (mIo.stopped())
                mIo.restart();
            // poll runs only handlers that are already ready, without waiting.
            mIo.poll();
            WatchClosing();
        }
        if (mPending.empty())
            break;
        const int result = RaisePending();
        if (result != IPWORKS_OK)
            return result;
    }
    return Succeed();
}

int WebSocketComponent::Send(const std::string& inBytes)
{
    if (!mOpen)
        return Fail(kNotConnected, "WebSocket: not connected");
    const boost::system::error_code error = Await(
        [&](auto inDone) { mSession->AsyncWrite(inBytes, mDataFormat == kBinaryFormat, std::move(inDone)); },
        Deadline());
    if (error) {
        // The connection is broken: the reading side reports its end.
        boost::system::error_code ignored;
        // Closing makes the outstanding read fail, and OnRead then queues the Error and
        // Disconnected events.
        mSession->Transport().socket().close(ignored);
        return Fail(ConnectionErrorCode(error), SocketErrorText("WebSocket: send", error));
    }
    return Succeed();
}

int WebSocketComponent::Disconnect()
{
    // Succeeds with nothing to do when never connected or when Disconnected was already delivered.
    if (!mReportedConnected)
        return Succeed();
    boost::system::error_code error;
    if (mOpen) {
        // mClosing makes OnRead drop the read that this close completes, so the end is queued only
        // once.
        mClosing = true;
        error = Await([&](auto inDone) { mSession->AsyncClose(std::move(inDone)); }, Deadline());
        mClosing = false;
        mOpen = false;
        const websocket::close_reason reason = mSession->CloseReason();
        // Uses the server's code and reason when the close handshake completed with its close
        // frame; otherwise 1000 and "Disconnected".
        const bool answered = !error && reason.code != websocket::close_code::none;
        QueueEnd(
            answered ? int(reason.code) : int(websocket::close_code::normal),
            answered ? std::string(reason.reason.data(), reason.reason.size()) : std::string("Disconnected"),
            false);
    }
    // Every queued event, earlier DataIn parts included, is raised in this call, Disconnected
    // last.
    const int raised = RaisePending();
    // error::closed means the stream ended by closing, so it is not reported as a failure.
    if (error && error != websocket::error::closed)
        return Fail(ConnectionErrorCode(error), SocketErrorText("WebSocket: close", error));
    return raised;
}

void WebSocketComponent::Teardown()
{
    mCloseTimer.cancel();
    if (mSession) {
        mClosing = true;
        boost::system::error_code ignored;
        // Closing cancels the outstanding operations. run() then completes their handlers while
        // mClosing keeps OnRead from queuing, and restart lets the context run again.
        mSession->Transport().socket().close(ignored);
        mIo.restart();
        mIo.run();  // the cancelled operations finish
        mIo.restart();
        mClosing = false;
        mSession.reset();
    }
    // The TLS context is released only after the session that uses it.
    mTLS.reset();
    mReadBuffer.clear();
    mOpen = false;
    mReading = false;
    mWatchingClose = false;
    mCloseTimedOut = false;
}

}  // namespace IPWorksKit
