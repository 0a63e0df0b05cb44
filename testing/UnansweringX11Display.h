#pragma once

// X11 displays that take a connection and never answer, for programs that must not wait for one for
// ever.

#include <sys/types.h>

#include <string>

namespace travok::testing {

// A real X server (Xvfb) stopped with SIGSTOP: the kernel still queues connections to its socket, and
// nothing reads them. Ended with the object.
class StoppedXServer {
public:
    // Display() is empty when Xvfb is missing or did not start.
    StoppedXServer();
    ~StoppedXServer();
    StoppedXServer(const StoppedXServer&) = delete;
    StoppedXServer& operator=(const StoppedXServer&) = delete;

    const std::string& Display() const { return mDisplay; }

private:
    pid_t mServer = -1;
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

}  // namespace travok::testing
