/*
 * Wraps one TCP connection of the FTP client, with optional TLS on top, as a set of blocking steps
 * built on asynchronous Boost.Asio operations. Each step starts an operation that finishes an
 * FtpIo::Pending, then waits for it through the shared FtpIo. On a time-out or an interrupt, that
 * wait calls Cancel, and the outcome is turned into an FtpFailure by Check. Opening a connection
 * can be split in two: StartConnect or StartAccept begins it in the background, keeping the TLS
 * settings in mOpenTls, and FinishOpen waits on mOpen. Writes pass byte counters from the kernel
 * so that a slow but moving transfer does not time out.
 */
#include "platform/ipworks/ftp/FtpChannel.h"

#include "platform/ipworks/ftp/FtpResultCodes.h"
#include "platform/ipworks/ftp/FtpTcpProgress.h"
#include "platform/ipworks/ftp/FtpTls.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <functional>

namespace IPWorksKit {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// How often FinishSending looks whether the peer has taken everything.
constexpr std::chrono::milliseconds kSendingCheck{20};

}  // namespace

// The socket is tied to the FtpIo's context, so its handlers run only when that FtpIo is driven.
FtpChannel::FtpChannel(FtpIo& ioIo, int inIoFailureCode)
    : mIo(ioIo), mIoFailureCode(inIoFailureCode), mSocket(ioIo.Context())
{}

FtpChannel::~FtpChannel()
{
    Close();
    // Pending handlers, including OnOpened which captures this, run here while the members still
    // exist.
    mIo.Drain();
}

void FtpChannel::Cancel()
{
    error_code ignored;
    // Closing the acceptor ends a pending accept. Cancelling the socket ends its connect, read,
    // write or handshake with an aborted error.
    if (mAcceptor != nullptr)
        mAcceptor->close(ignored);
    mSocket.cancel(ignored);
}

void FtpChannel::Await(FtpIo::Pending& ioPending, const char* inWhat, int inLimitSeconds,
                       const FtpIo::Progress& inProgress, const FtpIo::InFlight& inInFlight)
{
    Check(mIo.Wait(
              ioPending, [this] { Cancel(); }, inLimitSeconds, inProgress, inInFlight),
          ioPending, inWhat);
}

FtpIo::Progress FtpChannel::Progress()
{
    // The returned function captures this, so it may only be called while the channel lives. The
    // same holds for InFlight.
    return [this] { return TcpBytesMoved(mSocket.native_handle()); };
}

FtpIo::InFlight FtpChannel::InFlight()
{
    return [this] { return TcpBytesUnacknowledged(mSocket.native_handle()); };
}

void FtpChannel::Check(FtpIo::Outcome inOutcome, const FtpIo::Pending& inPending, const char* inWhat) const
{
    ThrowOnFailure(inOutcome, inPending, mIoFailureCode, inWhat);
}

void FtpChannel::Connect(const std::vector<asio::ip::tcp::endpoint>& inEndpoints)
{
    FtpIo::Pending pending;
    // The endpoints are tried in order, and the first one that connects wins.
    asio::async_connect(
        mSocket, inEndpoints,
        [&pending](const error_code& inError, const asio::ip::tcp::endpoint&) { pending.Finish(inError); });
    Await(pending, "connecting to the server");
    error_code ignored;
    // Disables Nagle's algorithm so that short commands go out at once. A failure to set it is
    // ignored.
    mSocket.set_option(asio::ip::tcp::no_delay(true), ignored);
}

void FtpChannel::MakeTls(const FtpTlsSetup& inTls)
{
    mTls = std::make_unique<TlsStream>(mSocket, *inTls.context);
    SSL* tls = mTls->native_handle();
    // The server name for SNI is sent only for a host name, not for an IP literal.
    if (!inTls.serverName.empty() && !IsAddressLiteral(inTls.serverName))
        SSL_set_tlsext_host_name(tls, inTls.serverName.c_str());
    if (inTls.session != nullptr)
        SSL_set_session(tls, inTls.session);
}

void FtpChannel::OnOpened(const error_code& inError, const FtpTlsSetup& inTls)
{
    // Whatever happened, the accept is over, so Cancel and Close must no longer touch the
    // acceptor.
    mAcceptor = nullptr;
    if (inError || inTls.context == nullptr) {
        mOpen.Finish(inError);
        return;
    }
    MakeTls(inTls);
    mTls->async_handshake(asio::ssl::stream_base::client,
                          [this](const error_code& inHandshakeError) { mOpen.Finish(inHandshakeError); });
}

void FtpChannel::StartConnect(const asio::ip::tcp::endpoint& inEndpoint, const FtpTlsSetup& inTls)
{
    mOpen.Start();
    // Copied into a member because the handler runs after the caller's inTls may be gone.
    mOpenTls = inTls;
    mSocket.async_connect(inEndpoint, [this](const error_code& inError) { OnOpened(inError, mOpenTls); });
}

void FtpChannel::StartAccept(asio::ip::tcp::acceptor& ioAcceptor, const FtpTlsSetup& inTls)
{
    mOpen.Start();
    mOpenTls = inTls;
    mAcceptor = &ioAcceptor;
    ioAcceptor.async_accept(mSocket, [this](const error_code& inError) { OnOpened(inError, mOpenTls); });
}

void FtpChannel::FinishOpen()
{
    Await(mOpen, "opening the data connection");
}

void FtpChannel::StartTls(const FtpTlsSetup& inTls)
{
    MakeTls(inTls);
    FtpIo::Pending pending;
    mTls->async_handshake(asio::ssl::stream_base::client,
                          [&pending](const error_code& inError) { pending.Finish(inError); });
    Await(pending, "during the TLS handshake");
}

void FtpChannel::Write(const char* inBytes, std::size_t inCount)
{
    FtpIo::Pending pending;
    auto done = [&pending](const error_code& inError, std::size_t inWritten) {
        pending.Finish(inError, inWritten);
    };
    if (mTls)
        asio::async_write(*mTls, asio::buffer(inBytes, inCount), done);
    else
        asio::async_write(mSocket, asio::buffer(inBytes, inCount), done);
    Await(pending, "sending to the server", 0, Progress(), InFlight());
    // Counted only after a successful write, because Check throws on any failure.
    mBytesWritten += static_cast<std::int64_t>(inCount);
}

void FtpChannel::FinishSending()
{
    if (!mSocket.is_open())
        return;
    FtpIo::Pending pending;
    asio::steady_timer pause(mIo.Context());
    std::function<void()> look;
    // Checks the kernel's count of unacknowledged bytes and, while it is above zero, rearms a 20
    // ms timer. The function calls itself through the std::function and captures the stack locals
    // by reference.
    look = [&] {
        const int socket = mSocket.native_handle();
        if (TcpBytesUnacknowledged(socket) == 0) {
            pending.Finish(error_code());
            return;
        }
        // A connection that the kernel has already closed reports its error at once instead of
        // waiting out the time-out.
        if (const int closed = TcpClosedConnectionError(socket)) {
            pending.Finish(error_code(closed, boost::system::system_category()));
            return;
        }
        pause.expires_after(kSendingCheck);
        pause.async_wait([&](const error_code& inError) {
            if (inError)
                pending.Finish(inError);
            else
                look();
        });
    };
    look();
    // Cancelling the timer makes its handler finish pending with the aborted error.
    Check(mIo.Wait(
              pending, [&pause] { pause.cancel(); }, 0, Progress(), InFlight()),
          pending, "sending to the server");
}

void FtpChannel::StartRead(char* outBytes, std::size_t inCapacity, FtpIo::Pending& ioPending)
{
    auto done = [&ioPending](const error_code& inError, std::size_t inRead) {
        ioPending.Finish(inError, inRead);
    };
    if (mTls)
        mTls->async_read_some(asio::buffer(outBytes, inCapacity), done);
    else
        mSocket.async_read_some(asio::buffer(outBytes, inCapacity), done);
}

std::size_t FtpChannel::FinishRead(FtpIo::Outcome inOutcome, const FtpIo::Pending& inPending)
{
    // The end of the stream, with or without the TLS close notification; the server's reply on
    // the control connection tells whether the transfer was whole.
    if (inOutcome == FtpIo::Outcome::kDone
        && (inPending.error == asio::error::eof || inPending.error == asio::ssl::error::stream_truncated))
        return 0;
    Check(inOutcome, inPending, "receiving from the server");
    return inPending.bytes;
}

std::size_t FtpChannel::ReadSome(char* outBytes, std::size_t inCapacity, int inLimitSeconds)
{
    FtpIo::Pending pending;
    StartRead(outBytes, inCapacity, pending);
    // inLimitSeconds 0 keeps the FtpIo's own time-out.
    return FinishRead(mIo.Wait(
                          pending, [this] { Cancel(); }, inLimitSeconds),
                      pending);
}

std::size_t FtpChannel::ReadSomeBefore(char* outBytes, std::size_t inCapacity,
                                       FtpIo::Clock::time_point inDeadline)
{
    FtpIo::Pending pending;
    StartRead(outBytes, inCapacity, pending);
    return FinishRead(mIo.WaitUntil(
                          pending, [this] { Cancel(); }, inDeadline),
                      pending);
}

bool FtpChannel::HasUnreadBytes()
{
    // A TLS connection's raw bytes may be a record that holds no data (a session ticket).
    if (mTls)
        return SSL_pending(mTls->native_handle()) > 0;
    error_code error;
    return mSocket.available(error) > 0 && !error;
}

void FtpChannel::ShutdownTls()
{
    if (!mTls || !mSocket.is_open())
        return;
    FtpIo::Pending pending;
    mTls->async_shutdown([&pending](const error_code& inError) { pending.Finish(inError); });
    // The outcome is ignored, and the wait lasts at most 5 seconds.
    mIo.Wait(
        pending, [this] { Cancel(); }, 5);
}

void FtpChannel::Close()
{
    error_code ignored;
    if (mAcceptor != nullptr)
        mAcceptor->close(ignored);
    if (mSocket.is_open()) {
        // Errors from shutdown and close are ignored, so Close can be called again or on a socket
        // that is already broken.
        mSocket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        mSocket.close(ignored);
    }
}

}  // namespace IPWorksKit
