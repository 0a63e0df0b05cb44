#pragma once

// A peer for the FTP component's tests: a TCP server on 127.0.0.1 that misbehaves in a scripted way.

#include <atomic>
#include <string>
#include <thread>

namespace ftptest {

// Accepts one connection and sends what the script gives: a greeting, then either an endless line
// (kEndlessLine), nothing at all (kSilence), or the greeting and silence (kGreetOnly).
class MisbehavingServer {
public:
    enum class Script { kEndlessLine, kSilence, kGreetOnly };

    explicit MisbehavingServer(Script script, std::string greeting = "220 ready\r\n");
    ~MisbehavingServer();
    MisbehavingServer(const MisbehavingServer&) = delete;
    MisbehavingServer& operator=(const MisbehavingServer&) = delete;

    unsigned short Port() const { return mPort; }
    // Bytes the endless line had sent when the client went away.
    long long BytesSent() const { return mBytesSent.load(); }

private:
    void Serve(Script script, const std::string& greeting);

    int mListener = -1;
    unsigned short mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<long long> mBytesSent{0};
    std::thread mThread;
};

}  // namespace ftptest
