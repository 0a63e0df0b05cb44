#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace IPWorksKit {

// The I/O of one FTP component: an io_context that only the thread calling the component runs,
// one step at a time until the step's handler has run. Every wait is bounded by the time-out
// (seconds without progress), and an interrupt from another thread cancels the step in progress
// and every later step of the same operation.
class FtpIo {
public:
    static constexpr int kDefaultTimeoutSeconds = 60;
    using Clock = std::chrono::steady_clock;

    // A count that grows whenever the connection of a step moves bytes (TcpBytesMoved).
    using Progress = std::function<uint64_t()>;
    // The bytes sent that the peer has not acknowledged yet (TcpBytesUnacknowledged).
    using InFlight = std::function<std::size_t()>;

    // The slowest line a transfer is waited for: what it carries takes that long beyond the time-out.
    static constexpr std::int64_t kSlowLineBytesPerSecond = 1000;

    // What became of a wait.
    enum class Outcome { kDone, kTimedOut, kInterrupted };

    // A started asynchronous step; its handler calls Finish.
    struct Pending {
        bool done = false;
        boost::system::error_code error;
        std::size_t bytes = 0;

        void Start() { *this = Pending(); }
        void Finish(const boost::system::error_code& inError, std::size_t inBytes = 0)
        {
            done = true;
            error = inError;
            bytes = inBytes;
        }
    };

    FtpIo() = default;
    FtpIo(const FtpIo&) = delete;
    FtpIo& operator=(const FtpIo&) = delete;

    boost::asio::io_context& Context() { return mContext; }

    // Any thread. Zero or less means the default.
    int TimeoutSeconds() const { return mTimeoutSeconds.load(); }
    void SetTimeoutSeconds(int inSeconds)
    {
        mTimeoutSeconds = inSeconds > 0 ? inSeconds : kDefaultTimeoutSeconds;
    }

    // A new operation: interrupts given before it do not touch it.
    void BeginOperation();
    // Any thread: cancels the operation in progress, if there is one.
    void Interrupt();
    bool IsInterrupted() const;

    // Runs the I/O until the step is done. On time-out (the time-out, or inLimitSeconds when that
    // is lower) or interrupt, inCancel makes the step finish early. With inProgress the time-out
    // counts from the last time the count changed: a slow step that moves is no stalled one
    // (inLimitSeconds still bounds the whole wait). With inInFlight it grows by the time a slow line
    // takes to carry the bytes still in flight: a peer that reads slowly acknowledges in bursts far
    // apart (Linux opens a full receive window again only once about half of it is free).
    Outcome Wait(Pending& ioPending, const std::function<void()>& inCancel, int inLimitSeconds = 0,
                 const Progress& inProgress = Progress(), const InFlight& inInFlight = InFlight());
    // The same, bounded by the deadline alone, however far beyond the time-out it lies.
    Outcome WaitUntil(Pending& ioPending, const std::function<void()>& inCancel,
                      Clock::time_point inDeadline);

    // Runs the handlers that a close or cancel left ready, so that nothing refers to a step's
    // owner once it is gone.
    void Drain();

private:
    // Done, or ended once nothing moved for the quiet time or at the limit.
    Outcome WaitWithin(Pending& ioPending, const std::function<void()>& inCancel, Clock::duration inQuiet,
                       Clock::time_point inLimit, const Progress& inProgress,
                       const InFlight& inInFlight = InFlight());

    boost::asio::io_context mContext;
    std::atomic<int> mTimeoutSeconds{kDefaultTimeoutSeconds};
    std::atomic<uint64_t> mGeneration{1};
    std::atomic<uint64_t> mInterruptedGeneration{0};
    const std::function<void()>* mCancel = nullptr;  // the wait in progress; owner thread only
};

// Throws the FtpFailure of a wait that did not end well: interrupted, timed out, or finished with an
// error (reported under inIoFailureCode, or the error's own code when that is 0).
void ThrowOnFailure(FtpIo::Outcome inOutcome, const FtpIo::Pending& inPending, int inIoFailureCode,
                    const char* inWhat);

}  // namespace IPWorksKit
