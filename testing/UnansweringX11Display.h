#pragma once

// X11 displays that take a connection and never answer, or answer its start and nothing after, for
// programs that must not wait for one for ever.

#include "testing/XvfbServer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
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

// What a relay in front of an X server does with one connection (the first is number 0).
struct X11RelayRule {
    bool setupOnly = false;  // the client gets the answer to the connection's start and nothing after
    std::chrono::milliseconds firstAnswerDelay{0};  // the server's first bytes reach the client this late
};

// A relay on 127.0.0.1 in front of a real X server (Xvfb, started with it), named as the TCP display
// "127.0.0.1:<its port - 6000>". The server gets every request; what reaches the client follows the
// rule for the connection.
class RelayedX11Display {
public:
    explicit RelayedX11Display(std::function<X11RelayRule(int inConnection)> inRule);
    ~RelayedX11Display();
    RelayedX11Display(const RelayedX11Display&) = delete;
    RelayedX11Display& operator=(const RelayedX11Display&) = delete;

    // Empty when Xvfb is missing or did not start.
    const std::string& Display() const { return mDisplay; }
    // The X server behind the relay.
    const XvfbServer& Server() const { return mServer; }

private:
    void Accept();
    void Relay(int inClient, X11RelayRule inRule);
    // Waits until inUntil, or until the relay ends; false then.
    bool Sleep(std::chrono::steady_clock::time_point inUntil);

    XvfbServer mServer;
    const std::function<X11RelayRule(int)> mRule;
    int mListener = -1;
    std::string mDisplay;
    std::thread mAcceptor;
    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mEnding = false;
    std::vector<int> mSockets;  // under mMutex
    std::vector<std::thread> mRelays;
};

// Its first inWholeConnections connections pass whole; each later one gets only the server's answer
// to the connection's start: the client connects, and then never hears from the server again.
class SetupOnlyX11Display : public RelayedX11Display {
public:
    explicit SetupOnlyX11Display(int inWholeConnections);
};

// A display slow to answer, as a desktop at login on a busy machine: the server's first answer to
// each of the first inSlowConnections connections comes inDelay after the connection.
class SlowX11Display : public RelayedX11Display {
public:
    SlowX11Display(std::chrono::milliseconds inDelay, int inSlowConnections);
};

}  // namespace travok::testing
