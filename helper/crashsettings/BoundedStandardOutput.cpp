#include "helper/crashsettings/BoundedStandardOutput.h"

#include "base/ThreadSignalStack.h"
#include "helper/crashsettings/BoundedWrite.h"

#include <QtGlobal>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kOutputWait(500);

// Blocks until the output took all the bytes or failed; a description that another program made
// non-blocking is waited on as well.
bool WriteWhole(int inDescriptor, const QByteArray& inBytes)
{
    for (qsizetype written = 0; written < inBytes.size();) {
        const ssize_t part =
            write(inDescriptor, inBytes.constData() + written, size_t(inBytes.size() - written));
        if (part > 0) {
            written += part;
        } else if (part < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable = {inDescriptor, POLLOUT, 0};
            poll(&writable, 1, -1);
        } else if (!(part < 0 && errno == EINTR)) {
            return false;
        }
    }
    return true;
}

// One standard output's writer. Its thread blocks in the write, never a caller: a caller waits for its
// line within the bound and then goes on, and one line at a time is handed on.
class OutputWriter {
public:
    explicit OutputWriter(int inDescriptor) : mDescriptor(inDescriptor)
    {
        // The thread takes no asynchronous signal: those are the program's other threads' (the crash
        // reporter reads its stop signals from a descriptor, blocked on every thread).
        sigset_t asynchronous;
        sigset_t before;
        sigfillset(&asynchronous);
        for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
            sigdelset(&asynchronous, synchronous);
        pthread_sigmask(SIG_SETMASK, &asynchronous, &before);
        try {
            std::thread([this] { Run(); }).detach();
            mRunning = true;
        } catch (const std::system_error&) {
            // no thread to be had (a limit of the user's): the callers write, within the bound
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    bool Write(const QByteArray& inBytes)
    {
        if (!mRunning)
            return WriteWithin(mDescriptor, inBytes.constData(), size_t(inBytes.size()),
                               int(kOutputWait.count()));
        const auto deadline = std::chrono::steady_clock::now() + kOutputWait;
        std::unique_lock<std::mutex> lock(mMutex);
        // A line given up on before may still be in the writer's hand: this one waits its turn within
        // its own bound.
        if (!mTaken.wait_until(lock, deadline, [this] { return !mHand; }))
            return false;
        const auto hand = std::make_shared<Hand>();
        hand->bytes = inBytes;
        mHand = hand;
        mHanded.notify_one();
        return mTaken.wait_until(lock, deadline, [&hand] { return hand->done; }) && hand->written;
    }

private:
    struct Hand {
        QByteArray bytes;
        bool done = false;
        bool written = false;
    };

    [[noreturn]] void Run()
    {
        const travok::ThreadSignalStack signalStack;
        for (;;) {
            std::shared_ptr<Hand> hand;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mHanded.wait(lock, [this] { return mHand != nullptr; });
                hand = mHand;
            }
            const bool written = WriteWhole(mDescriptor, hand->bytes);
            const std::lock_guard<std::mutex> lock(mMutex);
            hand->done = true;
            hand->written = written;
            mHand.reset();
            mTaken.notify_all();
        }
    }

    const int mDescriptor;
    bool mRunning = false;
    std::mutex mMutex;
    std::condition_variable mHanded;
    std::condition_variable mTaken;
    std::shared_ptr<Hand> mHand;  // the line being written, none while the writer is free
};

// Made at its first line and kept to the end of the process, whose end takes its thread along.
OutputWriter& WriterOf(int inDescriptor)
{
    if (inDescriptor == STDOUT_FILENO) {
        static OutputWriter* const output = new OutputWriter(STDOUT_FILENO);
        return *output;
    }
    static OutputWriter* const error = new OutputWriter(STDERR_FILENO);
    return *error;
}

void SayOn(int inDescriptor, QByteArray inLine)
{
    inLine += '\n';
    // given up when the output does not take it: nowhere else to tell
    WriteOnStandardOutput(inDescriptor, inLine);
}

void WriteQtMessage(QtMsgType inType, const QMessageLogContext& inContext, const QString& inMessage)
{
    SayOnStderr(qFormatLogMessage(inType, inContext, inMessage));
}

}  // namespace

bool WriteOnStandardOutput(int inDescriptor, const QByteArray& inBytes)
{
    return WriterOf(inDescriptor).Write(inBytes);
}

void SayOnStdout(const QByteArray& inLine)
{
    SayOn(STDOUT_FILENO, inLine);
}

void SayOnStderr(const QByteArray& inLine)
{
    SayOn(STDERR_FILENO, inLine);
}

void SayOnStdout(const QString& inLine)
{
    SayOnStdout(inLine.toLocal8Bit());
}

void SayOnStderr(const QString& inLine)
{
    SayOnStderr(inLine.toLocal8Bit());
}

void BoundQtMessages()
{
    qInstallMessageHandler(WriteQtMessage);
}
