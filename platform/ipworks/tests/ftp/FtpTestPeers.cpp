/*
 * Runs a one-shot TCP server on loopback in its own thread. The constructor binds an ephemeral
 * port before starting the thread, so Port is valid as soon as construction ends. Serve accepts
 * one connection and plays the script on it. The destructor sets mStop, joins the thread, then
 * closes the listener; the 50 ms polls are what let the thread notice mStop.
 */
#include "FtpTestPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace ftptest {

namespace {

int Listen(unsigned short& outPort)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With the port left at zero the kernel picks a free port, and getsockname reads it back.
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 4) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    outPort = ntohs(address.sin_port);
    return listener;
}

}  // namespace

MisbehavingServer::MisbehavingServer(Script script, std::string greeting)
{
    mListener = Listen(mPort);
    mThread = std::thread([this, script, greeting] { Serve(script, greeting); });
}

MisbehavingServer::~MisbehavingServer()
{
    mStop = true;
    mThread.join();
    close(mListener);
}

void MisbehavingServer::Serve(Script script, const std::string& greeting)
{
    pollfd waiting{mListener, POLLIN, 0};
    // The short poll timeout bounds how long the destructor's join waits when no client connects.
    while (!mStop && poll(&waiting, 1, 50) == 0) {
    }
    if (mStop)
        return;
    const int connection = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return;
    if (script != Script::kSilence)
        send(connection, greeting.data(), greeting.size(), MSG_NOSIGNAL);
    if (script == Script::kEndlessLine) {
        const std::string chunk(65536, 'x');
        // "220-" opens a reply line that is never ended: 64 KiB chunks follow until a send fails
        // or the server is stopped.
        send(connection, "220-", 4, MSG_NOSIGNAL);
        while (!mStop) {
            const ssize_t sent = send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            mBytesSent += sent;
        }
    } else {
        char buffer[256];
        pollfd reading{connection, POLLIN, 0};
        while (!mStop) {
            // The loop ends when the peer closes (recv returns 0 or fails) or on stop; anything
            // received is discarded.
            if (poll(&reading, 1, 50) > 0 && recv(connection, buffer, sizeof buffer, 0) <= 0)
                break;
        }
    }
    close(connection);
}

}  // namespace ftptest
