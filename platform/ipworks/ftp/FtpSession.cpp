/*
 * Runs one FTP client connection on top of FtpIo and FtpChannel and reports to FtpSessionEvents.
 * LogOn resolves and connects, can secure the control connection with TLS, reads the greeting and
 * logs in. Every later command goes through Command: it refuses to send while unrequested server
 * bytes are pending, writes the line, and reads one reply through the shared mReader and mReplies.
 * Transfer opens a passive or active data connection, sends the command, and runs the caller's
 * body between the 1xx reply and the final reply; on failure it sends ABOR and NOOP to get back in
 * step. Whenever the control connection may be out of step, Drop closes it and resets the
 * per-connection state.
 */
#include "platform/ipworks/ftp/FtpSession.h"

#include "base/EscapedText.h"
#include "platform/ipworks/IPWorks.h"
#include "platform/ipworks/KitHostNames.h"
#include "platform/ipworks/ftp/FtpLocalFiles.h"
#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <boost/asio/ip/address.hpp>

#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <vector>

namespace IPWorksKit {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The reply that ends a cleanup (the answer to NOOP), and the time the whole cleanup may take:
// however slowly the server answers, an interrupt never waits longer for it.
constexpr int kResyncReply = 200;
// One deadline covers all reads of a cleanup; it is set when AbortTransfer starts and is not
// renewed per reply.
constexpr std::chrono::seconds kCleanupTime{5};
constexpr std::size_t kMinimumBuffer = 4096;
// A server may take a whole upload into its receive buffer at once and read it from there slowly (a
// per-client rate limit): nothing moves on the wire meanwhile, and its reply comes once it has read the
// last byte. The reply is waited for as long as a line this slow would have taken to carry the bytes.
constexpr int kTextType = 1;
// These are the only two modes SetTransferType sends. Drop resets mTransferType to 0, which
// matches neither, so the first type after that is always sent.
constexpr int kBinaryType = 2;

// The server's text in a failure's text, which its users get as a C string: escaped as the programs
// show outside texts (\xNN, a backslash doubled), so that a NUL and whatever follows it come through.
std::string ServersText(const std::string& inText)
{
    return travok::text::EscapedText(inText);
}

FtpFailure ProtocolError(const FtpReply& inReply)
{
    return FtpFailure(FtpCode::kProtocol, "FTP protocol error: " + ServersText(inReply.Text()));
}

FtpFailure Malformed(const std::string& inWhat)
{
    return FtpFailure(FtpCode::kCommunication, "The server sent " + inWhat);
}

bool HasLineBreak(const std::string& inText)
{
    // The length 3 keeps the NUL in the set; a plain literal would end at it and match only CR and
    // LF.
    return inText.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The text of the first line after the code.
std::string ReplyArgument(const FtpReply& inReply)
{
    const std::string& line = inReply.lines.front();
    // Skips the code and the space or hyphen after it; a line of four characters or fewer gives an
    // empty text.
    return line.size() > 4 ? line.substr(4) : std::string();
}

// "229 Entering Extended Passive Mode (|||port|)": the port, or 0.
int ExtendedPassivePort(const FtpReply& inReply)
{
    const std::string text = inReply.lines.front();
    const std::size_t open = text.find('(');
    // Requires the three delimiters after the parenthesis plus at least one more character, so the
    // indexing below stays inside the text.
    if (open == std::string::npos || open + 4 >= text.size())
        return 0;
    const char delimiter = text[open + 1];
    if (text[open + 2] != delimiter || text[open + 3] != delimiter)
        return 0;
    long port = 0;
    std::size_t i = open + 4;
    // The loop stops once the value passes 65535, so it cannot grow without bound. "(|||6446|)"
    // gives 6446, while a port of 0 or above 65535, or a missing closing delimiter, gives 0.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && port <= 65535; ++i)
        port = port * 10 + (text[i] - '0');
    return i < text.size() && text[i] == delimiter && port > 0 && port <= 65535 ? static_cast<int>(port) : 0;
}

// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the port, or 0. The address is not used: the
// data connection goes to the server the control connection reached.
int PassivePort(const FtpReply& inReply)
{
    const std::string text = inReply.lines.front();
    std::size_t i = 3;
    // Starts after the code and skips to the first digit, so the text before the numbers may be
    // anything.
    while (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    int numbers[6] = {};
    for (int n = 0; n < 6; ++n) {
        if (n > 0) {
            if (i >= text.size() || text[i] != ',')
                return 0;
            ++i;
        }
        const std::size_t start = i;
        // Each number has at most three digits and must be at most 255: "(192,168,1,2,19,137)"
        // gives port 19*256+137 = 5001, while "1234" reads 123 and then fails the comma check on
        // the 4.
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 3)
            numbers[n] = numbers[n] * 10 + (text[i++] - '0');
        if (i == start || numbers[n] > 255)
            return 0;
    }
    const int port = numbers[4] * 256 + numbers[5];
    return port > 0 ? port : 0;
}

// The folder of a "257" reply: the text between the first quote and its closing quote, doubled
// quotes standing for one.
std::string QuotedFolder(const FtpReply& inReply)
{
    const std::string text = ReplyArgument(inReply);
    const std::size_t open = text.find('"');
    if (open == std::string::npos)
        throw Malformed("a PWD reply without a quoted folder");
    std::string folder;
    // For example 257 "/a ""b""" is current gives /a "b".
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            folder += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            folder += '"';
            ++i;
        } else {
            return folder;
        }
    }
    throw Malformed("a PWD reply without a closing quote");
}

std::string CertificateOf(SSL* inTls)
{
    // SSL_get1_peer_certificate hands over a reference, which the unique_ptr releases. i2d_X509
    // with a null pointer allocates the DER buffer, which OPENSSL_free releases. When there is no
    // certificate, the result is an empty string.
    std::unique_ptr<X509, decltype(&X509_free)> certificate(SSL_get1_peer_certificate(inTls), &X509_free);
    if (!certificate)
        return std::string();
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.get(), &der);
    std::string result;
    if (length > 0) {
        result.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
        OPENSSL_free(der);
    }
    return result;
}

// The size of a "213" reply to SIZE, or -1 when the reply gives none that fits a file.
int64_t SizeOf(const FtpReply& inReply)
{
    const std::string text = ReplyArgument(inReply);
    std::size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])))
        ++digits;
    // A limit of 18 digits keeps std::stoll within int64_t. "213 1048576" gives 1048576, while
    // another code, no leading digit, or 19 digits give -1.
    if (inReply.code != 213 || digits == 0 || digits > 18)
        return -1;
    return std::stoll(text.substr(0, digits));
}

int Percent(int64_t inDone, int64_t inTotal)
{
    // Capped at 100, and 0 for an unknown or empty total: 250 of 1000 gives 25.
    return inTotal > 0 ? static_cast<int>(std::min<int64_t>(100, inDone * 100 / inTotal)) : 0;
}

}  // namespace

FtpSession::FtpSession(FtpIo& ioIo, FtpSessionEvents& ioEvents) : mIo(ioIo), mEvents(ioEvents) {}

FtpSession::~FtpSession()
{
    Drop();
}

bool FtpSession::IsConnected() const
{
    return mControl && mControl->IsOpen();
}

void FtpSession::RequireConnected() const
{
    if (!IsConnected())
        throw FtpFailure(FtpCode::kNotConnected, "Not connected to an FTP server");
}

void FtpSession::RequireInStep()
{
    RequireConnected();
    // Buffered lines, a reply already begun, or unread socket bytes before a command mean the
    // server sent something nobody asked for. Sending on would pair the next command with the
    // wrong reply, so the connection is dropped.
    if (mReader.PendingBytes() == 0 && mReplies.IsEmpty() && !mControl->HasUnreadBytes())
        return;
    Drop();
    throw FtpFailure(FtpCode::kProtocol,
                     "FTP protocol error: the server sent a reply that no command asked for");
}

void FtpSession::Drop()
{
    // Returns at once when no control connection exists, so only a session that had one is reset
    // and reports Disconnected.
    if (!mControl)
        return;
    mControl.reset();
    mTlsSessions.reset();
    mTlsContext.reset();
    mCertificate.clear();
    mProtected = false;
    // Forgetting a refused EPSV and the transfer type makes the next connection try EPSV again and
    // send TYPE again.
    mExtendedPassiveRefused = false;
    mTransferType = 0;
    mReader.Clear();
    // Discards any reply already begun, so the next connection's replies start afresh.
    mReplies.Take();
    try {
        mEvents.OnConnectionStatus("Disconnected", 0, "Disconnected from " + mHost);
    } catch (...) {  // the connection is gone either way
    }
}

void FtpSession::LogOn(const FtpLogOnRequest& inRequest)
{
    // Any earlier connection is closed first, and the host is checked before anything goes on the
    // network.
    Drop();
    if (inRequest.host.empty())
        throw FtpFailure(FtpCode::kInvalidHost, "No server host is given");
    if (IsInvalidDomainName(inRequest.host))
        throw FtpFailure(FtpCode::kHostNotFound, "Host not found: " + inRequest.host);
    mHost = inRequest.host;
    try {
        tcp::resolver resolver(mIo.Context());
        FtpIo::Pending resolving;
        std::vector<tcp::endpoint> endpoints;
        // The name is resolved asynchronously so that mIo.Wait has a way to stop it: its callback
        // cancels the resolver.
        resolver.async_resolve(
            inRequest.host, std::to_string(inRequest.port),
            [&](const boost::system::error_code& inError, tcp::resolver::results_type inFound) {
                for (const auto& entry : inFound)
                    endpoints.push_back(entry.endpoint());
                resolving.Finish(inError);
            });
        ThrowOnFailure(mIo.Wait(resolving, [&resolver] { resolver.cancel(); }), resolving, 0,
                       "resolving the server's name");
        mControl = std::make_unique<FtpChannel>(mIo, 0);
        mControl->Connect(endpoints);
        mEvents.OnConnectionStatus("Connected", 0, "Connected to " + inRequest.host);
        if (inRequest.secure) {
            mTlsContext = MakeFtpTlsContext(inRequest.tls);
            mTlsSessions = std::make_unique<FtpTlsSessions>(mTlsContext->native_handle());
        }
        // With implicit TLS the handshake comes before the greeting; with explicit TLS it follows
        // AUTH TLS below.
        if (inRequest.secure && inRequest.implicitTls)
            Secure(*mControl);
        // Replies with code 120 are skipped; the first other reply within the time-out must be
        // 220.
        const FtpReply greeting = ReadFinalReply(TimeOutFromNow(), 120);
        if (greeting.code != 220)
            throw ProtocolError(greeting);
        if (inRequest.secure && !inRequest.implicitTls) {
            const FtpReply secured = Command("AUTH TLS");
            if (secured.code != 234)
                throw ProtocolError(secured);
            // Whatever came before the handshake is not protected: refuse it.
            if (mReader.PendingBytes() != 0)
                throw Malformed("data after accepting AUTH TLS");
            Secure(*mControl);
        }
        LogIn(inRequest);
        if (inRequest.secure) {
            // Data connections use TLS only after both PBSZ 0 and PROT P succeed.
            Expect("PBSZ 0");
            Expect("PROT P");
            mProtected = true;
        }
    } catch (...) {
        // A failed log-on leaves no half-open connection behind.
        Drop();
        throw;
    }
}

void FtpSession::Secure(FtpChannel& ioChannel)
{
    ioChannel.StartTls(FtpTlsSetup{mTlsContext.get(), mHost, nullptr});
    const FtpCertificate certificate = DescribePeerCertificate(ioChannel.Tls(), mHost);
    mEvents.OnTlsStatus(DescribeTlsSession(ioChannel.Tls()));
    // The handler decides whether to accept the certificate; a refusal throws, and LogOn's catch
    // then drops the connection.
    if (!mEvents.OnServerCertificate(certificate))
        throw FtpFailure(FtpCode::kCertificateRefused,
                         "The server certificate was refused: " + certificate.status);
    // The DER is kept so that CheckDataPeer can demand the same certificate on each protected data
    // connection.
    mCertificate = certificate.der;
}

void FtpSession::LogIn(const FtpLogOnRequest& inRequest)
{
    FtpReply reply = Command("USER " + inRequest.user);
    // 331 asks for the password. After PASS, or straight after USER, only 230 or 202 count as
    // logged in.
    if (reply.code == 331)
        reply = Command("PASS " + inRequest.password);
    // 332 asks for an account, which this client does not send.
    if (reply.code != 230 && reply.code != 202)
        throw ProtocolError(reply);
}

void FtpSession::LogOff()
{
    if (!IsConnected())
        return;
    try {
        // Errors from QUIT are ignored: the connection is dropped in every case.
        SendLine("QUIT");
        ReadReply();
    } catch (const FtpFailure&) {  // closed below either way
    }
    Drop();
}

void FtpSession::SendLine(const std::string& inLine)
{
    RequireConnected();
    if (HasLineBreak(inLine))
        throw FtpFailure(IPWORKS_ERROR_INVALID_VALUE, "A command cannot hold line breaks or NUL characters");
    // The password never reaches the event: any line that starts with "PASS " is shown masked.
    mEvents.OnProtocolLine(FtpSessionEvents::kToServer,
                           inLine.compare(0, 5, "PASS ") == 0 ? std::string("PASS ********") : inLine);
    try {
        const std::string wire = inLine + "\r\n";
        mControl->Write(wire.data(), wire.size());
    } catch (...) {
        // A command written only in part leaves the server out of step, so the connection is
        // dropped.
        Drop();
        throw;
    }
}

FtpReply FtpSession::ReadReply(Deadline inDeadline, bool inKeepWhenInterrupted, ReplyWait inWait)
{
    RequireConnected();
    try {
        for (;;) {
            std::string line;
            // Lines already buffered are used before the socket is read again, so several replies
            // that arrive in one read are each returned in turn.
            const FtpLineReader::Result next = mReader.NextLine(line);
            if (next == FtpLineReader::Result::kTooLong)
                throw Malformed("a reply line longer than " + std::to_string(kMaxReplyLine) + " bytes");
            if (next == FtpLineReader::Result::kLine) {
                mEvents.OnProtocolLine(FtpSessionEvents::kFromServer, line);
                const FtpReplyBuilder::Result added = mReplies.Add(line);
                if (added == FtpReplyBuilder::Result::kComplete)
                    return mReplies.Take();
                if (added == FtpReplyBuilder::Result::kMalformed)
                    throw Malformed("a line that is no reply: " + ServersText(line.substr(0, 80)));
                if (added == FtpReplyBuilder::Result::kTooLong)
                    throw Malformed("a reply longer than " + std::to_string(kMaxReplyBytes) + " bytes");
                continue;
            }
            int limitSeconds = 0;
            if (inDeadline != Deadline::max()) {
                // Rounded up, so that 300 ms left gives a one-second limit rather than 0.
                const auto left =
                    std::chrono::ceil<std::chrono::seconds>(inDeadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    throw FtpFailure(FtpCode::kTimedOut, "Timed out waiting for the server's reply");
                limitSeconds = static_cast<int>(std::min<std::chrono::seconds::rep>(left.count(), INT_MAX));
            }
            char buffer[4096];
            // kDeadlineAlone waits until the absolute deadline; otherwise ReadSome gets the whole
            // seconds left, or 0 when there is no deadline.
            const std::size_t count = inWait == ReplyWait::kDeadlineAlone
                                          ? mControl->ReadSomeBefore(buffer, sizeof buffer, inDeadline)
                                          : mControl->ReadSome(buffer, sizeof buffer, limitSeconds);
            if (count == 0)
                throw FtpFailure(FtpCode::kConnectionDropped, "The server closed the connection");
            mReader.Feed(buffer, count);
        }
    } catch (const FtpFailure& failure) {
        // A reply read in part leaves the connection out of step; one not begun yet can still be
        // caught up with by the caller.
        const bool inStep =
            failure.Code() == FtpCode::kInterrupted && mReplies.IsEmpty() && mReader.PendingBytes() == 0;
        if (!inStep || !inKeepWhenInterrupted)
            Drop();
        throw;
    } catch (...) {
        Drop();
        throw;
    }
}

FtpReply FtpSession::Command(const std::string& inLine)
{
    RequireInStep();
    SendLine(inLine);
    return ReadReply();
}

FtpReply FtpSession::Expect(const std::string& inLine)
{
    FtpReply reply = Command(inLine);
    if (reply.IsError())
        throw ProtocolError(reply);
    return reply;
}

std::string FtpSession::WorkingFolder()
{
    return QuotedFolder(Expect("PWD"));
}

void FtpSession::SetTransferType(int inMode)
{
    // Other modes, or the mode already set, send nothing.
    if ((inMode != kTextType && inMode != kBinaryType) || inMode == mTransferType)
        return;
    Expect(inMode == kTextType ? "TYPE A" : "TYPE I");
    mTransferType = inMode;
}

int64_t FtpSession::FileSize(const std::string& inRemote)
{
    const int64_t size = SizeOf(Expect("SIZE " + inRemote));
    if (size < 0)
        throw Malformed("a SIZE reply without a size");
    return size;
}

int64_t FtpSession::AnnouncedSize(const std::string& inRemote)
{
    // The size is asked for only in binary type. A result of -1 makes Download skip its length
    // check, and an error reply or a reply without a size gives -1 too.
    if (mTransferType != kBinaryType)
        return -1;
    const FtpReply reply = Command("SIZE " + inRemote);
    return reply.IsError() ? -1 : SizeOf(reply);
}

void FtpSession::Upload(const std::string& inRemote, const std::string& inLocal,
                        const FtpTransferOptions& inOptions)
{
    // The local file is opened before any command, so a missing file or a file shorter than the
    // offset fails without touching the server.
    FtpUploadSource source(inLocal, inOptions.restartOffset);
    std::vector<char> buffer(std::max(inOptions.bufferSize, kMinimumBuffer));
    Transfer("STOR " + inRemote, FtpSessionEvents::kToServer, inOptions, false, [&](FtpChannel& ioData) {
        int64_t sent = 0;
        for (;;) {
            const std::size_t count = source.Read(buffer.data(), buffer.size());
            if (count == 0)
                break;
            ioData.Write(buffer.data(), count);
            sent += static_cast<int64_t>(count);
            const int percent =
                inOptions.calculatePercent ? Percent(inOptions.restartOffset + sent, source.Size()) : 0;
            mEvents.OnTransfer(FtpSessionEvents::kToServer, sent, percent);
        }
    });
}

void FtpSession::Download(const std::string& inRemote, const std::string& inLocal, bool inOverwrite,
                          const FtpTransferOptions& inOptions)
{
    // The target is checked and opened before any command, so an existing file with Overwrite off
    // fails before the server is asked.
    FtpDownloadTarget target(inLocal, inOverwrite, inOptions.restartOffset);
    // A data connection that closes early looks like the end of the file: the size the server
    // announced tells them apart.
    const int64_t size = AnnouncedSize(inRemote);
    // The bytes still due after the restart offset: size 1000 and offset 400 expect 600.
    const int64_t expected = size - inOptions.restartOffset;
    std::vector<char> buffer(std::max(inOptions.bufferSize, kMinimumBuffer));
    int64_t received = 0;
    Transfer("RETR " + inRemote, FtpSessionEvents::kFromServer, inOptions, false, [&](FtpChannel& ioData) {
        for (;;) {
            const std::size_t count = ioData.ReadSome(buffer.data(), buffer.size());
            if (count == 0)
                break;
            target.Write(buffer.data(), count);
            received += static_cast<int64_t>(count);
            mEvents.OnTransfer(FtpSessionEvents::kFromServer, received, 0);
        }
    });
    // A download that stops short throws before Commit. For a fresh download, the target's
    // destructor then removes the temporary file; 550 of 600 bytes fails here.
    if (size >= 0 && received < expected)
        throw FtpFailure(FtpCode::kDataInterface, "The transfer ended after " + std::to_string(received)
                                                      + " of " + std::to_string(expected) + " bytes");
    // Commit runs only after the server's final reply was not an error.
    target.Commit();
}

void FtpSession::List(const std::string& inVerb, const std::string& inArgument,
                      const FtpTransferOptions& inOptions)
{
    const std::string command = inArgument.empty() ? inVerb : inVerb + " " + inArgument;
    // The true argument lets a listing end with a final reply and no data connection.
    Transfer(command, FtpSessionEvents::kFromServer, inOptions, true, [&](FtpChannel& ioData) {
        FtpLineReader lines(kMaxListingLine);
        std::vector<char> buffer(std::max(inOptions.bufferSize, kMinimumBuffer));
        std::size_t lineCount = 0;
        std::size_t byteCount = 0;
        auto deliver = [&](FtpLineReader::Result inResult, const std::string& inLine) {
            if (inResult == FtpLineReader::Result::kTooLong)
                throw Malformed("a listing line longer than " + std::to_string(kMaxListingLine) + " bytes");
            // Empty lines are neither delivered nor counted. The return value keeps the loop below
            // pulling lines for as long as a line came.
            if (inResult == FtpLineReader::Result::kLine && !inLine.empty()) {
                if (++lineCount > kMaxListingLines)
                    throw Malformed("a listing of more than " + std::to_string(kMaxListingLines) + " lines");
                mEvents.OnListingLine(inLine);
            }
            return inResult == FtpLineReader::Result::kLine;
        };
        std::string line;
        for (;;) {
            const std::size_t count = ioData.ReadSome(buffer.data(), buffer.size());
            if (count == 0)
                break;
            byteCount += count;
            if (byteCount > kMaxListingBytes)
                throw Malformed("a listing of more than " + std::to_string(kMaxListingBytes) + " bytes");
            lines.Feed(buffer.data(), count);
            while (deliver(lines.NextLine(line), line)) {
            }
        }
        // A last line without a line end is delivered once the data connection has closed.
        deliver(lines.TakeRest(line), line);
    });
}

void FtpSession::Transfer(const std::string& inCommand, FtpSessionEvents::Direction inDirection,
                          const FtpTransferOptions& inOptions, bool inMayEndWithoutData, const Body& inBody)
{
    // The command is checked here, before the port commands and REST are sent, because it goes out
    // only after them.
    RequireInStep();
    if (HasLineBreak(inCommand))
        throw FtpFailure(IPWORKS_ERROR_INVALID_VALUE, "A command cannot hold line breaks or NUL characters");
    const FtpTlsSetup tls = mProtected ? DataTls() : FtpTlsSetup{};
    tcp::acceptor acceptor(mIo.Context());
    FtpChannel data(mIo, FtpCode::kDataInterface);
    // A passive connection is started now but may finish only after the preliminary reply, unless
    // blockConnectOnPassive finishes it first. Active mode listens and sends PORT or EPRT before
    // the command.
    if (inOptions.passive) {
        data.StartConnect(EnterPassive(), tls);
    } else {
        OfferActive(acceptor);
        data.StartAccept(acceptor, tls);
    }
    if (inOptions.restartOffset > 0) {
        // REST comes after the port commands and right before the transfer command it applies to.
        const FtpReply restart = Command("REST " + std::to_string(inOptions.restartOffset));
        if (restart.code != 350)
            throw ProtocolError(restart);
    }
    if (inOptions.passive && inOptions.blockConnectOnPassive)
        data.FinishOpen();
    SendLine(inCommand);
    // True while the server still owes its final reply to the command; it decides whether a
    // failure aborts the transfer.
    bool replyOwed = true;
    try {
        // There is no deadline, and the connection is kept on an interrupt that comes before the
        // reply starts, so the cleanup can still send ABOR.
        const FtpReply first = ReadReply(Deadline::max(), true);
        if (!first.IsPreliminary()) {
            replyOwed = false;
            if (first.IsError())
                throw ProtocolError(first);
            if (!inMayEndWithoutData)
                throw FtpFailure(FtpCode::kProtocol, "FTP protocol error: " + ServersText(first.Text())
                                                         + " (the transfer ended before it began)");
            return;  // an empty listing, for some servers
        }
        data.FinishOpen();
        CheckDataPeer(data, inOptions.passive);
        mEvents.OnStartTransfer(inDirection);
        // The start time and the bytes written set how long the final reply may take.
        const Deadline started = std::chrono::steady_clock::now();
        inBody(data);
        // The server answers once it has the last byte: on a slow link the system still holds many of
        // them, and they are waited for while they move.
        data.FinishSending();
        // A session whose connection ends without the close notification may not be resumed again.
        data.ShutdownTls();
        data.Close();
        const FtpReply last = ReadFinalReply(FinalReplyDeadline(started, data.BytesWritten()));
        replyOwed = false;
        if (last.IsError())
            throw ProtocolError(last);
        mEvents.OnEndTransfer(inDirection);
    } catch (const FtpFailure& failure) {
        data.Close();
        // Only a transfer whose final reply is still owed is aborted; the first reply that is not
        // NOOP's is kept.
        const FtpReply owed = replyOwed ? AbortTransfer() : FtpReply();
        // A data connection that broke, or that the server stopped reading: its reply to the transfer,
        // when it sent one, says why (a full disk).
        const bool dataStopped =
            failure.Code() == FtpCode::kDataInterface || failure.Code() == FtpCode::kTimedOut;
        if (dataStopped && owed.IsError())
            throw ProtocolError(owed);
        throw;
    } catch (...) {
        data.Close();
        if (replyOwed)
            AbortTransfer();
        throw;
    }
}

FtpTlsSetup FtpSession::DataTls()
{
    // Used only when mProtected is set, which LogOn does only after creating mTlsSessions.
    return FtpTlsSetup{mTlsContext.get(), mHost, mTlsSessions->ForNextConnection()};
}

FtpReply FtpSession::ReadFinalReply(Deadline inDeadline, int inPreliminaryCode)
{
    for (;;) {
        FtpReply reply = ReadReply(inDeadline, true, ReplyWait::kDeadlineAlone);
        // With a code, only replies of that code are skipped (LogOn skips 120 before the
        // greeting); with 0, every 1xx reply is skipped.
        if (inPreliminaryCode != 0 ? reply.code != inPreliminaryCode : !reply.IsPreliminary())
            return reply;
    }
}

FtpSession::Deadline FtpSession::TimeOutFromNow() const
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(mIo.TimeoutSeconds());
}

FtpSession::Deadline FtpSession::FinalReplyDeadline(Deadline inStarted, std::int64_t inBytesSent) const
{
    // Once the time-out in any case; a server that is gone is told before by its closed connection.
    const Deadline carried =
        inStarted + std::chrono::milliseconds(inBytesSent * 1000 / FtpIo::kSlowLineBytesPerSecond);
    return std::max(carried, std::chrono::steady_clock::now()) + std::chrono::seconds(mIo.TimeoutSeconds());
}

tcp::endpoint FtpSession::EnterPassive()
{
    const tcp::endpoint server = mControl->Socket().remote_endpoint();
    // EPSV is tried first on each transfer until a server refuses it. Over IPv4 the refusal is
    // remembered until Drop; over IPv6 any reply other than 229 throws.
    if (!mExtendedPassiveRefused) {
        const FtpReply reply = Command("EPSV");
        if (reply.code == 229) {
            const int port = ExtendedPassivePort(reply);
            if (port == 0)
                throw Malformed("an EPSV reply without a port");
            // The address is always the control connection's peer; only the port comes from the
            // reply.
            return tcp::endpoint(server.address(), static_cast<unsigned short>(port));
        }
        if (server.address().is_v6())
            throw ProtocolError(reply);
        mExtendedPassiveRefused = true;
    }
    const FtpReply reply = Expect("PASV");
    const int port = PassivePort(reply);
    // Expect has already thrown on an error reply; a reply that is not an error must still be 227
    // and carry a port.
    if (reply.code != 227 || port == 0)
        throw Malformed("a PASV reply without an address");
    return tcp::endpoint(server.address(), static_cast<unsigned short>(port));
}

void FtpSession::OfferActive(tcp::acceptor& ioAcceptor)
{
    const asio::ip::address local = mControl->Socket().local_endpoint().address();
    boost::system::error_code error;
    // Listens on the address the control connection uses locally, on a port the system picks, for
    // a single connection.
    ioAcceptor.open(local.is_v6() ? tcp::v6() : tcp::v4(), error);
    if (!error)
        ioAcceptor.bind(tcp::endpoint(local, 0), error);
    if (!error)
        ioAcceptor.listen(1, error);
    if (error)
        throw FtpFailure(FtpCode::kDataInterface,
                         "Unable to listen for the data connection: " + error.message());
    const unsigned port = ioAcceptor.local_endpoint().port();
    if (local.is_v4()) {
        const auto bytes = local.to_v4().to_bytes();
        std::string command = "PORT ";
        for (unsigned char byte : bytes)
            command += std::to_string(byte) + ",";
        Expect(command + std::to_string(port / 256) + "," + std::to_string(port % 256));
    } else {
        // EPRT with protocol 2 carries the IPv6 address as text.
        Expect("EPRT |2|" + local.to_string() + "|" + std::to_string(port) + "|");
    }
}

void FtpSession::CheckDataPeer(FtpChannel& ioData, bool inPassive)
{
    if (!inPassive) {
        boost::system::error_code error;
        const tcp::endpoint peer = ioData.Socket().remote_endpoint(error);
        // In active mode the accepted connection must come from the address the control connection
        // reached.
        if (error || peer.address() != mControl->Socket().remote_endpoint().address())
            throw FtpFailure(FtpCode::kDataInterface,
                             "The data connection came from another host than the server");
    }
    // On a protected session, the data connection's certificate must match byte for byte the one
    // accepted in Secure.
    if (mProtected && CertificateOf(ioData.Tls()) != mCertificate)
        throw FtpFailure(FtpCode::kDataInterface, "The data connection presented another certificate");
}

FtpReply FtpSession::AbortTransfer() noexcept
{
    FtpReply first;
    if (!IsConnected())
        return first;
    // When mInterruptImmediately is set, the connection is dropped without trying ABOR.
    if (mInterruptImmediately) {
        Drop();
        return first;
    }
    // The cleanup is an operation of its own: the interrupt that may have caused it does not stop it.
    mIo.BeginOperation();
    try {
        SendLine("ABOR");
        SendLine("NOOP");
        // The transfer's reply and ABOR's come first (one or two of them), then NOOP's 200.
        const Deadline deadline = std::chrono::steady_clock::now() + kCleanupTime;
        // Up to four replies are read within kCleanupTime. NOOP's 200 ends the cleanup in step,
        // and the first other reply is returned for Transfer to report. If no 200 comes by then,
        // the connection is dropped.
        for (int i = 0; i < 4; ++i) {
            FtpReply reply = ReadReply(deadline);
            if (reply.code == kResyncReply)
                return first;
            if (first.code == 0)
                first = std::move(reply);
        }
    } catch (...) {  // dropped below
    }
    Drop();
    return first;
}

}  // namespace IPWorksKit
