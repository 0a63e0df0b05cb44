/*
 * Serves the local HTTP endpoint the browser is redirected to. The constructor binds a
 * non-blocking listener on a loopback address. Wait polls it together with each pending connection
 * and reads request heads until one completes, fails or passes its ten seconds. Anything but a GET
 * of the expected path gets a 404. The match is kept in mConnection for Answer, which then closes
 * everything, or TurnAway, which keeps listening for the next Wait.
 */
#include "platform/ipworks/oauth/KitLoopbackReceiver.h"

#include "platform/ipworks/oauth/KitOAuthFailure.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace IPWorksKit::OAuth {

namespace {

// How long one connection may take to send its request.
constexpr auto kRequestTime = std::chrono::seconds(10);
// A head that grows past this without its blank line is turned away.
constexpr std::size_t kMaxRequestHead = 8 * 1024;
// Connections served side by side; beyond them the one waiting longest is dropped.
constexpr std::size_t kMaxPending = 32;
// How often a wait looks at the interrupt flag.
constexpr int kPollMillis = 100;

int MillisUntil(LoopbackReceiver::Clock::time_point inDeadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - LoopbackReceiver::Clock::now())
            .count();
    // The wait is capped at kPollMillis and floored at zero: with 350 ms left poll waits 100,
    // after the deadline it returns at once.
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left, kPollMillis)));
}

void SendAll(int inSocket, const std::string& inBytes)
{
    std::size_t done = 0;
    while (done < inBytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed connection return an error instead of raising
        // SIGPIPE.
        const ssize_t sent = send(inSocket, inBytes.data() + done, inBytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;  // the browser went away; nothing more to tell it
        done += static_cast<std::size_t>(sent);
    }
}

std::string StatusText(int inStatus)
{
    switch (inStatus) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    default:
        return "Error";
    }
}

std::string Response(int inStatus, std::string inHeaderLines, const std::string& inBody)
{
    // A header text missing its last line end gets one, so Content-Length starts its own line.
    if (!inHeaderLines.empty() && inHeaderLines.back() != '\n')
        inHeaderLines += "\r\n";
    return "HTTP/1.1 " + std::to_string(inStatus) + " " + StatusText(inStatus) + "\r\n" + inHeaderLines
           + "Content-Length: " + std::to_string(inBody.size())
           + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + inBody;
}

std::string RequestLine(const std::string& inHead)
{
    return inHead.substr(0, inHead.find("\r\n"));
}

// The path and query of a GET's request line; false for any other request.
bool ReadGet(const std::string& inLine, Redirect& outRedirect)
{
    if (inLine.compare(0, 4, "GET ") != 0)
        return false;
    // The target lies between the first and last spaces: "GET /cb?code=x HTTP/1.1" gives path
    // "/cb" and query "code=x". "GET /cb", with a single space, is refused.
    const std::size_t firstSpace = inLine.find(' ');
    const std::size_t lastSpace = inLine.rfind(' ');
    if (lastSpace <= firstSpace)
        return false;
    const std::string target = inLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::size_t question = target.find('?');
    outRedirect.path = target.substr(0, question);
    outRedirect.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    return true;
}

}  // namespace

LoopbackReceiver::LoopbackReceiver(const std::string& inHost, int inPort) : mHost(inHost)
{
    // Only "::1" selects IPv6; any other host is parsed as IPv4, with "localhost" read as
    // 127.0.0.1.
    const bool v6 = inHost == "::1";
    // A non-blocking listener lets AcceptPending's loop end when no connection waits.
    mListener = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (mListener < 0)
        throw Failure(kCannotListen,
                      std::string("Cannot open the redirect receiver: ") + std::strerror(errno));
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(static_cast<uint16_t>(inPort));
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<uint16_t>(inPort));
        if (inet_pton(AF_INET, inHost == "localhost" ? "127.0.0.1" : inHost.c_str(), &a->sin_addr) != 1) {
            // Close runs before each throw because no destructor runs when a constructor throws.
            Close();
            throw Failure(kCannotListen, "The redirect receiver's address is not valid: " + inHost);
        }
        length = sizeof(sockaddr_in);
    }
    if (bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(mListener, 8) != 0
        || getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // errno is copied before Close, whose close calls may change it.
        const std::string reason = std::strerror(errno);
        Close();
        throw Failure(kCannotListen, "Cannot start the redirect receiver: " + reason);
    }
    mPort = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

LoopbackReceiver::~LoopbackReceiver()
{
    Close();
}

std::string LoopbackReceiver::Origin() const
{
    // An IPv6 literal needs brackets in a URL.
    const std::string host = mHost == "::1" ? "[::1]" : mHost;
    return "http://" + host + ":" + std::to_string(mPort);
}

void LoopbackReceiver::Close()
{
    for (const Pending& pending : mPending)
        close(pending.socket);
    mPending.clear();
    if (mConnection >= 0)
        close(mConnection);
    if (mListener >= 0)
        close(mListener);
    // Resetting to -1 makes a later Close, such as the destructor's after Answer, do nothing.
    mConnection = -1;
    mListener = -1;
}

void LoopbackReceiver::AcceptPending(const std::function<void(const std::string&)>& inIgnored)
{
    for (;;) {
        // The accepted socket stays blocking; ReadSome reads it with MSG_DONTWAIT.
        const int connection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        // At 32 pending, the front entry, the earliest accepted, is closed unanswered to make
        // room.
        if (mPending.size() >= kMaxPending) {
            close(mPending.front().socket);
            mPending.erase(mPending.begin());
            inIgnored("(a connection dropped: too many at once)");
        }
        // Each connection's ten seconds count from its accept.
        mPending.push_back(Pending{connection, std::string(), Clock::now() + kRequestTime});
    }
}

LoopbackReceiver::Reading LoopbackReceiver::ReadSome(Pending& ioPending)
{
    char buffer[2048];
    const ssize_t got = recv(ioPending.socket, buffer, sizeof buffer, MSG_DONTWAIT);
    // No data yet, or an interrupted call, leaves the connection pending.
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return Reading::kMore;
    // Zero means the peer closed before its request was whole.
    if (got <= 0)
        return Reading::kFailed;
    ioPending.head.append(buffer, static_cast<std::size_t>(got));
    if (ioPending.head.find("\r\n\r\n") != std::string::npos)
        return Reading::kComplete;
    // The size limit is checked after the search, so a head ending in this read counts as complete
    // even past 8 KiB.
    return ioPending.head.size() > kMaxRequestHead ? Reading::kFailed : Reading::kMore;
}

void LoopbackReceiver::Refuse(const Pending& inPending,
                              const std::function<void(const std::string&)>& inIgnored)
{
    // Every refusal is a 404, whatever the cause: wrong path, not a GET, a bad or oversized head,
    // or an expired deadline.
    SendAll(inPending.socket, Response(404, "Content-Type: text/plain\r\n", "Not Found"));
    close(inPending.socket);
    // The reported line is as much as arrived, possibly empty.
    inIgnored(RequestLine(inPending.head));
}

void LoopbackReceiver::DropExpired(Clock::time_point inNow,
                                   const std::function<void(const std::string&)>& inIgnored)
{
    for (std::size_t i = mPending.size(); i-- > 0;) {
        if (mPending[i].until > inNow)
            continue;
        // Copied before the erase, since Refuse still needs the socket and head.
        const Pending expired = mPending[i];
        mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(i));
        Refuse(expired, inIgnored);
    }
}

Redirect LoopbackReceiver::Wait(const std::string& inPath, Clock::time_point inDeadline,
                                const std::atomic<bool>& inInterrupted,
                                const std::function<void(const std::string&)>& inIgnored)
{
    for (;;) {
        // Polls last at most 100 ms, so an interrupt is seen within about that time.
        if (inInterrupted)
            throw Failure(kInterrupted, "The authorization was interrupted");
        const Clock::time_point now = Clock::now();
        if (now >= inDeadline) {
            Close();
            throw Failure(kTimedOut, "No reply came back from the browser in time");
        }
        DropExpired(now, inIgnored);
        // entries[0] is the listener and entries[i + 1] matches mPending[i], which holds only
        // while mPending stays unchanged.
        std::vector<pollfd> entries{{mListener, POLLIN, 0}};
        for (const Pending& pending : mPending)
            entries.push_back({pending.socket, POLLIN, 0});
        // A timeout or failed poll, such as EINTR, loops back to recheck the interrupt and
        // deadline.
        if (poll(entries.data(), entries.size(), MillisUntil(inDeadline)) <= 0)
            continue;
        // From the back, so that taking one out leaves the places of those still to be read.
        for (std::size_t i = mPending.size(); i-- > 0;) {
            if (entries[i + 1].revents == 0)
                continue;
            const Reading reading = ReadSome(mPending[i]);
            if (reading == Reading::kMore)
                continue;
            const Pending done = mPending[i];
            mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(i));
            Redirect redirect;
            // Only a GET whose path equals inPath exactly is handed back; the query is not
            // checked. Entries not yet reached stay pending for a later Wait.
            if (reading == Reading::kComplete && ReadGet(RequestLine(done.head), redirect)
                && redirect.path == inPath) {
                // The socket moves out of mPending, so Reply closes it, not Close's pending loop.
                mConnection = done.socket;
                return redirect;
            }
            Refuse(done, inIgnored);
        }
        // New connections are accepted only after the reads: AcceptPending appends to mPending,
        // which would leave entries without a poll slot.
        if (entries[0].revents != 0)
            AcceptPending(inIgnored);
    }
}

void LoopbackReceiver::Reply(int inStatus, const std::string& inHeaderLines, const std::string& inBody)
{
    // Without a request from Wait there is nothing to answer.
    if (mConnection < 0)
        return;
    SendAll(mConnection, Response(inStatus, inHeaderLines, inBody));
    // Tell the browser the answer is complete before the socket goes.
    shutdown(mConnection, SHUT_WR);
    close(mConnection);
    mConnection = -1;
}

void LoopbackReceiver::Answer(int inStatus, const std::string& inHeaderLines, const std::string& inBody)
{
    Reply(inStatus, inHeaderLines, inBody);
    // Answering first, then closing the listener and all pending connections; TurnAway keeps them
    // for the next Wait.
    Close();
}

void LoopbackReceiver::TurnAway(int inStatus, const std::string& inHeaderLines, const std::string& inBody)
{
    Reply(inStatus, inHeaderLines, inBody);
}

}  // namespace IPWorksKit::OAuth
