#pragma once

// A pipe that is full and that nobody reads (a stopped reader), whose write end a test gives a program
// as its standard output or error, and a second writer of that same open file description, as the
// shell and the other programs of a pipeline are. While it watches, it sees whether the description
// was ever made non-blocking and whether a write of the second writer failed with EAGAIN, which a
// program that changes the shared flags would cause.

#include <atomic>
#include <thread>

namespace travok::testing {

class SharedPipeWatch {
public:
    // Makes the pipe, fills it, and starts watching. Throws std::runtime_error when it cannot.
    SharedPipeWatch();
    ~SharedPipeWatch();
    SharedPipeWatch(const SharedPipeWatch&) = delete;
    SharedPipeWatch& operator=(const SharedPipeWatch&) = delete;

    // The shared write end (blocking, as a shell gives it).
    int WriteEnd() const { return mWriteEnd; }
    // Stops watching (once); then what it saw.
    void Stop();
    bool SawNonBlocking() const { return mSawNonBlocking; }
    int FailedWrites() const { return mFailedWrites; }
    // The description's status flags as they were before the program had it, and now.
    int FlagsBefore() const { return mFlagsBefore; }
    int FlagsNow() const;

private:
    void Sample();
    void WriteAsSecondWriter();

    int mReadEnd = -1;
    int mWriteEnd = -1;
    int mFlagsBefore = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<bool> mSawNonBlocking{false};
    std::atomic<int> mFailedWrites{0};
    std::atomic<bool> mWriterDone{false};
    std::thread mSampler;
    std::thread mWriter;
};

}  // namespace travok::testing
