#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace IPWorksKit::OAuth {

// The request that brought the browser back.
struct Redirect {
    std::string path;
    std::string query;
};

// Receives the browser's redirect on a loopback address: it listens on a free port, answers
// requests for other paths with 404 and keeps waiting, takes exactly one request for the
// expected path, and stops listening after that request or at the deadline.
class LoopbackReceiver {
public:
    using Clock = std::chrono::steady_clock;

    // Listens on inHost (a loopback address) at inPort (0: a free port). Throws Failure.
    LoopbackReceiver(const std::string& inHost, int inPort);
    ~LoopbackReceiver();
    LoopbackReceiver(const LoopbackReceiver&) = delete;
    LoopbackReceiver& operator=(const LoopbackReceiver&) = delete;

    int Port() const { return mPort; }
    // "http://host:port"
    std::string Origin() const;

    // Waits for a GET of inPath. Throws Failure at the deadline or when inInterrupted is set.
    // inIgnored is told about each request that was turned away.
    Redirect Wait(const std::string& inPath, Clock::time_point inDeadline,
                  const std::atomic<bool>& inInterrupted,
                  const std::function<void(const std::string&)>& inIgnored);
    // Answers the request Wait returned and stops listening.
    void Answer(int inStatus, const std::string& inHeaderLines, const std::string& inBody);

private:
    // Reads one request's head from a new connection; false when it is not complete in time.
    bool ReadRequest(int inConnection, Clock::time_point inDeadline, std::string& outHead);
    void Close();

    std::string mHost;
    int mListener = -1;
    int mConnection = -1;
    int mPort = 0;
};

}  // namespace IPWorksKit::OAuth
