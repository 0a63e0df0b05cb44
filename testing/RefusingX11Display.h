#pragma once

// A stand-in X server that lets no client in, for tests of what a client presents when it connects
// and of what it makes of the server's reason.

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace travok::testing {

// The authorization a client presented in its connection setup: the protocol's name and its data.
struct PresentedProof {
    std::string name;
    std::string data;
};

// Listens where an X server of its display number listens (the abstract local socket, which belongs
// to the network namespace, and TCP port 6000 + number on 127.0.0.1, 127.0.0.2, 127.0.1.1 and ::1
// where this machine has it), reads each client's connection setup, keeps the proof it presents and
// refuses it ("Failed") with the reason given, byte for byte. Ended with the object.
class RefusingX11Display {
public:
    explicit RefusingX11Display(const std::string& inReason = "refused by the test");
    ~RefusingX11Display();
    RefusingX11Display(const RefusingX11Display&) = delete;
    RefusingX11Display& operator=(const RefusingX11Display&) = delete;

    // ":<number>"; empty when no display number was free.
    std::string Display() const { return mNumber.empty() ? std::string() : ":" + mNumber; }
    const std::string& Number() const { return mNumber; }
    // Whether it listens on [::1] too (this machine has IPv6 on its loopback).
    bool ListensOnIPv6() const { return mIPv6; }
    // The proofs presented so far, one per connection setup, oldest first; and forgetting them.
    std::vector<PresentedProof> Presented() const;
    void Forget();

private:
    bool Listen(int inNumber);
    void Serve();
    void Refuse(int inClient);

    std::string mReason;
    std::string mNumber;
    bool mIPv6 = false;
    std::vector<int> mListeners;
    int mStop[2] = {-1, -1};
    std::thread mServer;
    mutable std::mutex mMutex;
    std::vector<PresentedProof> mPresented;  // under mMutex
};

}  // namespace travok::testing
