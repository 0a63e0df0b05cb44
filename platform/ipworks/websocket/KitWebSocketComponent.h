#pragma once

#include "platform/ipworks/KitComponent.h"
#include "platform/ipworks/KitTable.h"
#include "platform/ipworks/websocket/KitWebSocketSession.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

namespace IPWorksKit {

struct WebSocketURL;

// The WebSocket component, a client over Boost.Beast.
//
// Connect opens "ws://" or "wss://" addresses, directly or through an HTTP proxy's CONNECT
// tunnel (with Basic credentials when a proxy user is set). For wss the server's certificate is
// checked against the system's trusted authorities and the host name, and handed to the user in a
// ServerCertificate event with the check's status ("OK" or what failed) and an accept flag the
// user may change; a refused certificate ends the connection before anything is sent. Connect
// ends with a Connected event.
//
// Received messages arrive as DataIn events (format 1 text or 2 binary, bytes, end of message),
// one per part as it arrives, so a message in several frames comes in several events. Events are
// raised only inside the user's calls (ProcessEvents, Send, Disconnect), never in the middle of
// network work, so an event handler may call the component again. ProcessEvents waits at most
// SelectWaitMillis for something to arrive. When the server closes, a Disconnected event carries
// its close code and reason; a broken connection gives an Error event and a Disconnected event,
// and so does a protocol violation by the server (a masked frame, a bad close code, text that is
// not UTF-8, reserved bits or opcodes, an oversized control frame): the component answers it with
// its close frame and, should the server keep the connection open, drops it after CloseTimeout.
// Connected (property 5) stays 1 until the Disconnected event has been raised.
//
// Settings: SelectWaitMillis, Timeout (seconds for connecting, sending and closing, default 60),
// CloseTimeout (seconds the server has to close the connection after a closing handshake it
// started or a violation, default 5), UsePlatformCertVerification (kept for callers; on this
// platform OpenSSL checks certificates either way).
class WebSocketComponent : public Component {
public:
    explicit WebSocketComponent(const ComponentSetup& inSetup);
    ~WebSocketComponent() override;

    static const ComponentTable<WebSocketComponent>& Table();

    int SetProxyAutoDetect(int inValue);
    int SetProxyPassword(const std::string& inPassword);
    int SetProxyPort(int inPort);
    int GetProxyPort() const { return mProxyPort; }
    int SetProxyServer(const std::string& inServer);
    const std::string& GetProxyServer() const { return mProxyServer; }
    int SetProxyMode(int inMode);
    int SetProxyUser(const std::string& inUser);
    const std::string& GetProxyUser() const { return mProxyUser; }
    bool IsConnected() const { return mReportedConnected; }
    int SetDataFormat(int inFormat);
    int GetDataFormat() const { return mDataFormat; }
    int Send(const std::string& inBytes);
    int Connect(const std::string& inURL);
    int Disconnect();
    int ProcessEvents();

private:
    using Clock = std::chrono::steady_clock;

    // An event waiting to be raised: DataIn (format, bytes, end of message) or code and text.
    struct PendingEvent {
        int id = 0;
        int code = 0;
        std::string text;
        bool textFormat = false;
        bool last = false;
    };

    int OpenTransport(const WebSocketURL& inURL, Clock::time_point inDeadline, std::string& outError);
    int OpenTunnel(const WebSocketURL& inURL, Clock::time_point inDeadline, std::string& outError);
    int HandshakeTLS(const WebSocketURL& inURL, Clock::time_point inDeadline, std::string& outError);
    int CheckCertificate(const WebSocketURL& inURL, std::string& outError);
    int HandshakeWebSocket(const WebSocketURL& inURL, Clock::time_point inDeadline, std::string& outError);
    void StartReading();
    void OnRead(const boost::system::error_code& inError);
    // Once the stream is closing on its own (the server's close frame or a violation), gives the
    // server the close time-out to close the connection, then stops reading from it.
    void WatchClosing();
    void QueueEnd(int inCode, const std::string& inText, bool inWithError);
    int RaisePending();
    // Ends the connection without events and waits for its cancelled operations.
    void Teardown();
    Clock::time_point Deadline() const;
    // Runs the io context until inDone or the deadline; false when the deadline came first.
    bool RunUntil(const bool& inDone, Clock::time_point inDeadline);
    // Starts an operation through inStart(handler) and runs until it completes; on the deadline
    // the connection is closed and the result is a time-out.
    template <class Start>
    boost::system::error_code Await(Start&& inStart, Clock::time_point inDeadline);

    int mDataFormat = 1;
    std::string mProxyServer;
    int mProxyPort = 80;
    std::string mProxyUser;
    std::string mProxyPassword;
    int mSelectWaitMillis = 0;
    int mTimeoutSeconds = 60;
    int mCloseTimeoutSeconds = 5;
    bool mUsePlatformCertVerification = true;

    boost::asio::io_context mIo;
    boost::asio::steady_timer mCloseTimer{mIo};
    std::unique_ptr<boost::asio::ssl::context> mTLS;
    std::unique_ptr<WebSocketSession> mSession;
    boost::beast::flat_buffer mReadBuffer;
    int mFirstVerifyError = 0;
    bool mOpen = false;               // messages can be sent and received
    bool mReportedConnected = false;  // Connected raised, Disconnected not yet
    bool mReading = false;
    bool mClosing = false;
    bool mWatchingClose = false;  // the close time-out runs
    bool mCloseTimedOut = false;  // the server kept the connection past it
    std::deque<PendingEvent> mPending;
};

}  // namespace IPWorksKit
