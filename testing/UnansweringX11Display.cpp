#include "testing/UnansweringX11Display.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace travok::testing {

namespace {

// A listener on 127.0.0.1 and a free port, and the TCP display name of that port; -1 on failure.
int ListenAsTcpDisplay(std::string& outDisplay)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 16) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            close(listener);
        return -1;
    }
    // Ports the system hands out lie far above 6000.
    outDisplay = "127.0.0.1:" + std::to_string(int(ntohs(address.sin_port)) - 6000);
    return listener;
}

// The X server's abstract socket first (the name with a leading zero byte), as libxcb connects: it
// belongs to the network namespace, while the file of that name is shared by all, and an X server in
// another namespace (a test beside this one, with ports of its own) may have taken the same number.
int ConnectToLocalSocket(const std::string& inPath)
{
    for (const bool abstract : {true, false}) {
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        std::strncpy(address.sun_path + offset, inPath.c_str(), sizeof address.sun_path - 1 - offset);
        const socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + std::strlen(address.sun_path + offset));
        if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return server;
        if (server >= 0)
            close(server);
    }
    return -1;
}

bool SendAll(int inSocket, const char* inBytes, size_t inLength)
{
    for (size_t sent = 0; sent < inLength;) {
        const ssize_t part = send(inSocket, inBytes + sent, inLength - sent, MSG_NOSIGNAL);
        if (part <= 0)
            return false;
        sent += size_t(part);
    }
    return true;
}

}  // namespace

StoppedXServer::StoppedXServer()
{
    if (!mServer.Display().empty() && kill(mServer.Pid(), SIGSTOP) == 0)
        mDisplay = mServer.Display();
}

SilentX11Listener::SilentX11Listener()
{
    mSocket = ListenAsTcpDisplay(mDisplay);
}

SilentX11Listener::~SilentX11Listener()
{
    if (mSocket >= 0)
        close(mSocket);
}

RelayedX11Display::RelayedX11Display(std::function<X11RelayRule(int inConnection)> inRule)
    : mRule(std::move(inRule))
{
    if (mServer.Display().empty())
        return;
    mListener = ListenAsTcpDisplay(mDisplay);
    if (mListener >= 0)
        mAcceptor = std::thread([this] { Accept(); });
}

RelayedX11Display::~RelayedX11Display()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnding = true;
        for (const int socket : mSockets)
            shutdown(socket, SHUT_RDWR);
    }
    mEnded.notify_all();
    if (mListener >= 0)
        shutdown(mListener, SHUT_RDWR);
    if (mAcceptor.joinable())
        mAcceptor.join();
    for (std::thread& relay : mRelays)
        relay.join();
    for (const int socket : mSockets)
        close(socket);
    if (mListener >= 0)
        close(mListener);
}

void RelayedX11Display::Accept()
{
    for (int connections = 0;; ++connections) {
        const int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        mSockets.push_back(client);
        if (mEnding)
            return;
        mRelays.emplace_back([this, client, rule = mRule(connections)] { Relay(client, rule); });
    }
}

bool RelayedX11Display::Sleep(std::chrono::steady_clock::time_point inUntil)
{
    std::unique_lock<std::mutex> lock(mMutex);
    return !mEnded.wait_until(lock, inUntil, [this] { return mEnding; });
}

void RelayedX11Display::Relay(int inClient, X11RelayRule inRule)
{
    const auto firstAnswerAt = std::chrono::steady_clock::now() + inRule.firstAnswerDelay;
    const int server = ConnectToLocalSocket(mServer.SocketPath());
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (server >= 0)
            mSockets.push_back(server);
        if (server < 0 || mEnding)
            return;
    }
    // The server's answer to the start: 8 bytes, then as many 4-byte units as bytes 6 and 7 say (in
    // the client's byte order, little-endian here).
    std::string answer;
    size_t passed = 0;
    char bytes[65536];
    pollfd ends[2] = {{inClient, POLLIN, 0}, {server, POLLIN, 0}};
    while (poll(ends, 2, -1) > 0) {
        if (ends[0].revents) {
            const ssize_t length = recv(inClient, bytes, sizeof bytes, 0);
            if (length <= 0 || !SendAll(server, bytes, size_t(length)))
                return;
        }
        if (ends[1].revents) {
            const ssize_t length = recv(server, bytes, sizeof bytes, 0);
            if (length <= 0 || (passed == 0 && !Sleep(firstAnswerAt)))
                return;
            if (!inRule.setupOnly) {
                if (!SendAll(inClient, bytes, size_t(length)))
                    return;
                passed += size_t(length);
                continue;
            }
            answer.append(bytes, size_t(length));
            size_t start = answer.size();
            if (answer.size() >= 8)
                start = 8 + 4 * (uint8_t(answer[6]) | size_t(uint8_t(answer[7])) << 8);
            const size_t upTo = std::min(start, answer.size());
            if (upTo > passed && !SendAll(inClient, answer.data() + passed, upTo - passed))
                return;
            passed = std::max(passed, upTo);
        }
    }
}

SetupOnlyX11Display::SetupOnlyX11Display(int inWholeConnections)
    : RelayedX11Display([inWholeConnections](int inConnection) {
          return X11RelayRule{inConnection >= inWholeConnections, std::chrono::milliseconds(0)};
      })
{}

SlowX11Display::SlowX11Display(std::chrono::milliseconds inDelay, int inSlowConnections)
    : RelayedX11Display([inDelay, inSlowConnections](int inConnection) {
          return X11RelayRule{false,
                              inConnection < inSlowConnections ? inDelay : std::chrono::milliseconds(0)};
      })
{}

}  // namespace travok::testing
