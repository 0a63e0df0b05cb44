#pragma once

#include "foundation/core/GBuffer.h"
#include "foundation/core/GThreadBase.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXThreadImp.h"

#include <atomic>
#include <ctime>
#include <memory>

class GNetworkMessage;
class GNUDPClient;

// What the library's user implements to receive the ring messages that come back to a client.
class GNUDPClientListener {
public:
    virtual ~GNUDPClientListener() = default;
    // Runs on the client's thread; true ends the exchange.
    virtual bool OnReply(const GNetworkMessage& inReply) = 0;
};

// The UDP port of a client, over the networking kit.
class GNUDPClientImp {
public:
    virtual ~GNUDPClientImp() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsActive() = 0;
    virtual void Send(const void* inBytes, int32 inLength) = 0;
    // Handles the datagrams that have arrived; replies reach the listener from here.
    virtual void ProcessEvents() = 0;
};

// Sends one ring message once a second, for a number of seconds, to a remote host and port, on
// a thread of its own, and hands every ring message that comes back to its listener, which can
// end the exchange. The network library must be started: the port comes from its factory.
class GNUDPClient : public GThreadBase<PUNIXThreadImp> {
public:
    GNUDPClient(int inLocalPort, const GBuffer& inRemoteHost, int inRemotePort, uint32 inDurationSeconds,
                GNUDPClientListener* inListener);
    // Stops the exchange and waits for its thread; never call it from the listener.
    ~GNUDPClient() override;

    // Keeps the message as the one to send, then as Start(). False while an exchange runs.
    bool Start(const GNetworkMessage& inMessage);
    // Opens the port and starts the exchange's thread. False when the port cannot be opened or an
    // exchange already runs; throws (and leaves the client idle) when no thread can be started.
    bool Start();
    bool IsActive();
    // Ends the exchange, waits for its thread and closes the port; never call it from the listener.
    void Stop();
    // Ends the exchange after its current pass without waiting (what an accepted reply does).
    void RequestStop() { mStopRequested = true; }

    void Run() override;

private:
    // The pause between two passes of the exchange's loop, in which replies wait in the port.
    static constexpr int32 kPassWaitMilliseconds = 20;
    static constexpr int32 kStopPollMilliseconds = 50;

    void RunPasses();

    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopRequested{false};
    GBuffer mMessage;
    uint32 mDurationSeconds;
    std::time_t mStartTime = 0;
    std::unique_ptr<GNUDPClientImp> mImplementation;
};
