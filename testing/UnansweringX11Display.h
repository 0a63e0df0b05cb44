#pragma once

// X11 displays that take a connection and never answer, or answer its start and nothing after, for
// programs that must not wait for one for ever.

#include "testing/XvfbServer.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace travok::testing {

// A real X server (Xvfb) stopped with SIGSTOP: the kernel still queues connections to its socket, and
// nothing reads them. Ended with the object.
class StoppedXServer {
public:
    // Display() is empty when Xvfb is missing or did not start.
    StoppedXServer();

    const std::string& Display() const { return mDisplay; }

private:
    XvfbServer mServer;
    std::string mDisplay;
};

// A listener on 127.0.0.1 that takes connections and writes nothing, named as the TCP display
// "127.0.0.1:<its port - 6000>".
class SilentX11Listener {
public:
    SilentX11Listener();
    ~SilentX11Listener();
    SilentX11Listener(const SilentX11Listener&) = delete;
    SilentX11Listener& operator=(const SilentX11Listener&) = delete;

    const std::string& Display() const { return mDisplay; }

private:
    int mSocket = -1;
    std::string mDisplay;
};

// A relay on 127.0.0.1 in front of a real X server (Xvfb, started with it), named as the TCP display
// "127.0.0.1:<its port - 6000>". Its first inWholeConnections connections pass whole; of each later
// one the server gets every request, but the client gets only the server's answer to the connection's
// start: the client connects, and then never hears from the server again.
class SetupOnlyX11Display {
public:
    explicit SetupOnlyX11Display(int inWholeConnections);
    ~SetupOnlyX11Display();
    SetupOnlyX11Display(const SetupOnlyX11Display&) = delete;
    SetupOnlyX11Display& operator=(const SetupOnlyX11Display&) = delete;

    // Empty when Xvfb is missing or did not start.
    const std::string& Display() const { return mDisplay; }

private:
    void Accept();
    void Relay(int inClient, bool inWhole);

    XvfbServer mServer;
    const int mWholeConnections;
    int mListener = -1;
    std::string mDisplay;
    std::thread mAcceptor;
    std::mutex mMutex;
    bool mEnding = false;
    std::vector<int> mSockets;  // under mMutex
    std::vector<std::thread> mRelays;
};

}  // namespace travok::testing
