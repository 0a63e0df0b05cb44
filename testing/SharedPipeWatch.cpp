#include "testing/SharedPipeWatch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>

namespace travok::testing {

namespace {

// Interrupts the second writer's blocked write, so that each of its writes is a call of its own that
// finds the description as it is then (one blocked already waits on whatever the flags become).
constexpr int kInterruption = SIGURG;
constexpr std::chrono::milliseconds kSecondWriterTurn(5);

void Interrupted(int) {}

void InstallInterruption()
{
    struct sigaction action = {};
    action.sa_handler = Interrupted;  // no SA_RESTART: the write ends with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(kInterruption, &action, nullptr);
}

}  // namespace

SharedPipeWatch::SharedPipeWatch()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    mReadEnd = ends[0];
    mWriteEnd = ends[1];
    mFlagsBefore = fcntl(mWriteEnd, F_GETFL);
    // Filled through an open of its own, which alone is non-blocking.
    const int filler =
        open(("/proc/self/fd/" + std::to_string(mWriteEnd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (filler < 0)
        throw std::runtime_error("cannot open the pipe a second time");
    const std::string block(65536, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    InstallInterruption();
    mWriter = std::thread([this] { WriteAsSecondWriter(); });
    mSampler = std::thread([this] { Sample(); });
}

SharedPipeWatch::~SharedPipeWatch()
{
    Stop();
    close(mReadEnd);
    close(mWriteEnd);
}

void SharedPipeWatch::Stop()
{
    if (mStopping.exchange(true))
        return;
    mSampler.join();
    while (!mWriterDone.load()) {
        pthread_kill(mWriter.native_handle(), kInterruption);
        std::this_thread::sleep_for(kSecondWriterTurn);
    }
    mWriter.join();
}

int SharedPipeWatch::FlagsNow() const
{
    return fcntl(mWriteEnd, F_GETFL);
}

void SharedPipeWatch::Sample()
{
    auto nextTurn = std::chrono::steady_clock::now();
    while (!mStopping.load()) {
        const int flags = fcntl(mWriteEnd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK))
            mSawNonBlocking = true;
        if (std::chrono::steady_clock::now() >= nextTurn) {
            pthread_kill(mWriter.native_handle(), kInterruption);
            nextTurn += kSecondWriterTurn;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void SharedPipeWatch::WriteAsSecondWriter()
{
    const char byte = 'y';
    while (!mStopping.load()) {
        if (write(mWriteEnd, &byte, 1) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            ++mFailedWrites;
    }
    mWriterDone = true;
}

}  // namespace travok::testing
