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
constexpr std::size_t kMaxRequestHead = 8 * 1024;
// How often a wait looks at the interrupt flag.
constexpr int kPollMillis = 100;

int MillisUntil(LoopbackReceiver::Clock::time_point inDeadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(inDeadline - LoopbackReceiver::Clock::now())
            .count();
    return static_cast<int>(std::max<long long>(0, std::min<long long>(left, kPollMillis)));
}

void SendAll(int inSocket, const std::string& inBytes)
{
    std::size_t done = 0;
    while (done < inBytes.size()) {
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
    if (!inHeaderLines.empty() && inHeaderLines.back() != '\n')
        inHeaderLines += "\r\n";
    return "HTTP/1.1 " + std::to_string(inStatus) + " " + StatusText(inStatus) + "\r\n" + inHeaderLines
           + "Content-Length: " + std::to_string(inBody.size())
           + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + inBody;
}

}  // namespace

LoopbackReceiver::LoopbackReceiver(const std::string& inHost, int inPort) : mHost(inHost)
{
    const bool v6 = inHost == "::1";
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
            Close();
            throw Failure(kCannotListen, "The redirect receiver's address is not valid: " + inHost);
        }
        length = sizeof(sockaddr_in);
    }
    if (bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(mListener, 8) != 0
        || getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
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
    const std::string host = mHost == "::1" ? "[::1]" : mHost;
    return "http://" + host + ":" + std::to_string(mPort);
}

void LoopbackReceiver::Close()
{
    if (mConnection >= 0)
        close(mConnection);
    if (mListener >= 0)
        close(mListener);
    mConnection = -1;
    mListener = -1;
}

bool LoopbackReceiver::ReadRequest(int inConnection, Clock::time_point inDeadline, std::string& outHead)
{
    const Clock::time_point until = std::min(inDeadline, Clock::now() + kRequestTime);
    char buffer[2048];
    while (outHead.find("\r\n\r\n") == std::string::npos) {
        if (Clock::now() >= until || outHead.size() > kMaxRequestHead)
            return false;
        pollfd entry{inConnection, POLLIN, 0};
        const int ready = poll(&entry, 1, MillisUntil(until));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t got = recv(inConnection, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        outHead.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

Redirect LoopbackReceiver::Wait(const std::string& inPath, Clock::time_point inDeadline,
                                const std::atomic<bool>& inInterrupted,
                                const std::function<void(const std::string&)>& inIgnored)
{
    for (;;) {
        if (inInterrupted)
            throw Failure(kInterrupted, "The authorization was interrupted");
        if (Clock::now() >= inDeadline) {
            Close();
            throw Failure(kTimedOut, "No reply came back from the browser in time");
        }
        pollfd entry{mListener, POLLIN, 0};
        if (poll(&entry, 1, MillisUntil(inDeadline)) <= 0)
            continue;
        const int connection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        std::string head;
        const bool complete = ReadRequest(connection, inDeadline, head);
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::size_t firstSpace = line.find(' ');
        const std::size_t lastSpace = line.rfind(' ');
        const std::string target = firstSpace != std::string::npos && lastSpace > firstSpace
                                       ? line.substr(firstSpace + 1, lastSpace - firstSpace - 1)
                                       : std::string();
        const std::size_t question = target.find('?');
        Redirect redirect{target.substr(0, question),
                          question == std::string::npos ? std::string() : target.substr(question + 1)};
        if (complete && line.compare(0, 4, "GET ") == 0 && redirect.path == inPath) {
            mConnection = connection;
            return redirect;
        }
        SendAll(connection, Response(404, "Content-Type: text/plain\r\n", "Not Found"));
        close(connection);
        inIgnored(line);
    }
}

void LoopbackReceiver::Answer(int inStatus, const std::string& inHeaderLines, const std::string& inBody)
{
    if (mConnection >= 0)
        SendAll(mConnection, Response(inStatus, inHeaderLines, inBody));
    // Tell the browser the answer is complete before the socket goes.
    if (mConnection >= 0)
        shutdown(mConnection, SHUT_WR);
    Close();
}

}  // namespace IPWorksKit::OAuth
