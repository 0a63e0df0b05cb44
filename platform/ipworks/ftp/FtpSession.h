#pragma once

#include "platform/ipworks/ftp/FtpChannel.h"
#include "platform/ipworks/ftp/FtpIo.h"
#include "platform/ipworks/ftp/FtpReply.h"
#include "platform/ipworks/ftp/FtpTls.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace IPWorksKit {

// What a session reports while it works. Each handler may throw FtpFailure to stop the operation.
class FtpSessionEvents {
public:
    enum Direction { kToServer = 0, kFromServer = 1 };

    virtual ~FtpSessionEvents() = default;
    virtual void OnConnectionStatus(const std::string& inEvent, int inCode,
                                    const std::string& inDescription) = 0;
    // A command sent (a password masked) or a reply line received.
    virtual void OnProtocolLine(Direction inDirection, const std::string& inLine) = 0;
    // True to go on with this server; inCertificate.status is "OK" for a trusted one.
    virtual bool OnServerCertificate(const FtpCertificate& inCertificate) = 0;
    virtual void OnTlsStatus(const std::string& inDescription) = 0;
    virtual void OnStartTransfer(Direction inDirection) = 0;
    // inBytes counts this transfer's bytes; inPercent is 0 unless percentages are asked for.
    virtual void OnTransfer(Direction inDirection, int64_t inBytes, int inPercent) = 0;
    virtual void OnEndTransfer(Direction inDirection) = 0;
    virtual void OnListingLine(const std::string& inLine) = 0;
};

struct FtpLogOnRequest {
    std::string host;
    int port = 21;
    std::string user;
    std::string password;
    bool secure = false;       // TLS on the control and data connections
    bool implicitTls = false;  // TLS from the first byte (else AUTH TLS after the greeting)
    FtpTlsOptions tls;
};

struct FtpTransferOptions {
    bool passive = true;
    // Open the passive data connection before the transfer command is sent (else both at once).
    bool blockConnectOnPassive = false;
    std::size_t bufferSize = 65536;
    int64_t restartOffset = 0;
    bool calculatePercent = false;
};

// The control connection of an FTP client and the data connections of its transfers (RFC 959,
// passive and extended passive (RFC 2428) or active, TLS after RFC 4217). Every failure is an
// FtpFailure. A failure of the control connection itself drops it; a transfer that fails after its
// command was sent is aborted (ABOR) so that the connection stays usable, or dropped when the
// component interrupts immediately.
class FtpSession {
public:
    static constexpr std::size_t kMaxReplyLine = 8192;
    static constexpr std::size_t kMaxReplyBytes = 1 << 20;
    static constexpr std::size_t kMaxListingLine = 1 << 16;
    // A listing's lines are kept and compared with each other: a server cannot send without end.
    static constexpr std::size_t kMaxListingLines = 100000;
    static constexpr std::size_t kMaxListingBytes = 16 << 20;

    FtpSession(FtpIo& ioIo, FtpSessionEvents& ioEvents);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // Connects, secures when asked and logs on; an open session is dropped first.
    void LogOn(const FtpLogOnRequest& inRequest);
    // QUIT and close; failures do not count.
    void LogOff();
    // Closes without a word to the server.
    void Drop();
    bool IsConnected() const;
    void SetInterruptImmediately(bool inOn) { mInterruptImmediately = inOn; }

    // One command and its reply, whatever its code.
    FtpReply Command(const std::string& inLine);
    // One command; an error reply throws.
    FtpReply Expect(const std::string& inLine);
    // The current folder (PWD).
    std::string WorkingFolder();
    // TYPE A (1) or TYPE I (2), sent only when it changes something.
    void SetTransferType(int inMode);
    // SIZE; a reply without a size throws.
    int64_t FileSize(const std::string& inRemote);

    void Upload(const std::string& inRemote, const std::string& inLocal, const FtpTransferOptions& inOptions);
    // In binary mode a transfer that brings fewer bytes than SIZE gave fails (kDataInterface) and
    // leaves the local file as it was.
    void Download(const std::string& inRemote, const std::string& inLocal, bool inOverwrite,
                  const FtpTransferOptions& inOptions);
    // LIST, MLSD or NLST; every line of the answer goes to OnListingLine. A listing of more lines or
    // bytes than the bounds above fails (kCommunication).
    void List(const std::string& inVerb, const std::string& inArgument, const FtpTransferOptions& inOptions);

private:
    using Body = std::function<void(FtpChannel& ioData)>;

    void RequireConnected() const;
    // Before a command: a reply that came before it answers nothing the client sent, so the
    // connection is out of step and is closed.
    void RequireInStep();
    void SendLine(const std::string& inLine);
    using Deadline = std::chrono::steady_clock::time_point;

    // How the reads of a reply are bounded: each by the time-out (a deadline bounding the whole reply
    // beside it), or each by the deadline alone, however far beyond the time-out it lies.
    enum class ReplyWait { kTimeOutEachRead, kDeadlineAlone };

    // inKeepWhenInterrupted: an interrupt before any byte of the reply arrived leaves the connection
    // open for the caller to catch up with the owed reply.
    FtpReply ReadReply(Deadline inDeadline = Deadline::max(), bool inKeepWhenInterrupted = false,
                       ReplyWait inWait = ReplyWait::kTimeOutEachRead);
    void Secure(FtpChannel& ioChannel);
    void LogIn(const FtpLogOnRequest& inRequest);
    // inMayEndWithoutData: a positive reply without the preliminary one is a transfer without data
    // (an empty listing); otherwise it is a protocol error.
    void Transfer(const std::string& inCommand, FtpSessionEvents::Direction inDirection,
                  const FtpTransferOptions& inOptions, bool inMayEndWithoutData, const Body& inBody);
    // The size SIZE gives in binary mode, where byte counts are the file's; -1 when the server
    // gives none.
    int64_t AnnouncedSize(const std::string& inRemote);
    // The reply after the preliminary ones (those with inPreliminaryCode when it is given, else
    // every 1xx), all before the deadline: a server that keeps sending them cannot hold the
    // operation longer.
    FtpReply ReadFinalReply(Deadline inDeadline, int inPreliminaryCode = 0);
    // The time-out from now.
    Deadline TimeOutFromNow() const;
    // When the final reply to a transfer that sent inBytesSent bytes since inStarted is given up.
    Deadline FinalReplyDeadline(Deadline inStarted, std::int64_t inBytesSent) const;
    boost::asio::ip::tcp::endpoint EnterPassive();
    void OfferActive(boost::asio::ip::tcp::acceptor& ioAcceptor);
    void CheckDataPeer(FtpChannel& ioData, bool inPassive);
    // The TLS of the next data connection: resuming a session of the log-on.
    FtpTlsSetup DataTls();
    // ABOR and the replies owed up to NOOP's; the first of them, which answers the transfer when
    // the server sent one (an empty reply when none came).
    FtpReply AbortTransfer() noexcept;

    FtpIo& mIo;
    FtpSessionEvents& mEvents;
    std::unique_ptr<FtpChannel> mControl;
    std::unique_ptr<boost::asio::ssl::context> mTlsContext;
    std::unique_ptr<FtpTlsSessions> mTlsSessions;  // of mTlsContext's connections
    std::string mHost;
    std::string mCertificate;  // the control connection's, which data connections must present too
    bool mProtected = false;   // PROT P in force
    bool mExtendedPassiveRefused = false;
    int mTransferType = 0;
    bool mInterruptImmediately = false;
    FtpLineReader mReader{kMaxReplyLine};
    FtpReplyBuilder mReplies{kMaxReplyBytes};
};

}  // namespace IPWorksKit
