#pragma once

#include <memory>
#include <string>

namespace travok::testing {

class PythonScript;

// testing/gateway_peer.py as a child process: a reverse proxy on 127.0.0.1 and a free port in
// front of a web service (the stand-in), with a read time-out, or one that answers by itself (see
// the script's comment).
class GatewayPeer {
public:
    struct Options {
        unsigned short upstreamPort = 0;  // the service's port
        double readTimeoutSeconds = 1;
        // What the gateway does when the service has not answered in time: "502", "503", "504",
        // "reset" (the client's connection), "cut" (the head of a success and a part of its body) or
        // "cut-head" (a part of the head of a success).
        std::string onTimeout = "504";
        // No service: every request is answered {"status":true} as soon as its head is in, on a
        // connection kept open, and its body is read and dropped.
        bool answerAtOnce = false;
    };

    explicit GatewayPeer(const Options& options);
    ~GatewayPeer();
    GatewayPeer(const GatewayPeer&) = delete;
    GatewayPeer& operator=(const GatewayPeer&) = delete;

    unsigned short Port() const { return mPort; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path = "") const;

private:
    std::unique_ptr<PythonScript> mScript;
    unsigned short mPort = 0;
};

}  // namespace travok::testing
