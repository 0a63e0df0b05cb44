#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace IPWorksKit::OAuth {

// The request that brought the browser back.
struct Redirect {
    std::string path;
    std::string query;
};

// Receives the browser's redirect on a loopback address: it listens on a free port and serves the
// connections that come side by side, each within a time of its own, so that one that sends
// nothing (a browser's pre-connect) holds up neither the redirect nor an interrupt. Requests for
// other paths get 404 and the wait goes on; a GET of the expected path is handed to the caller,
// who answers it and either stops listening (Answer) or turns it away and waits on (TurnAway).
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
    // Answers the request Wait returned and goes on listening for the next.
    void TurnAway(int inStatus, const std::string& inHeaderLines, const std::string& inBody);

private:
    // A connection whose request has not come whole yet.
    struct Pending {
        int socket;
        std::string head;
        Clock::time_point until;
    };
    enum class Reading { kMore, kComplete, kFailed };

    void AcceptPending(const std::function<void(const std::string&)>& inIgnored);
    Reading ReadSome(Pending& ioPending);
    void DropExpired(Clock::time_point inNow, const std::function<void(const std::string&)>& inIgnored);
    void Refuse(const Pending& inPending, const std::function<void(const std::string&)>& inIgnored);
    void Reply(int inStatus, const std::string& inHeaderLines, const std::string& inBody);
    void Close();

    std::string mHost;
    int mListener = -1;
    int mConnection = -1;
    int mPort = 0;
    std::vector<Pending> mPending;
};

}  // namespace IPWorksKit::OAuth
