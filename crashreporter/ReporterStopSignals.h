#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// SIGTERM (a logout, kill) and SIGINT (Ctrl+C) end the run, whatever its display does. While the
// application's event loop runs (a LoopScope lives), a signal ends it as Cancel or the end of an
// upload does: the loop returns kExitStoppedBySignal plus the signal's number, and the window goes
// the normal way, taking the report file with it. Outside the loop, and when the run has not ended
// kStopSeconds after the signal (a display that stopped answering holds the loop), the run's end
// function ends it from a thread of its own. One at a time; the signals have their default actions
// again once it goes.
class ReporterStopSignals {
public:
    // inEndNow gets the signal; it ends the process, unless the run has told its outcome already.
    explicit ReporterStopSignals(std::function<void(int signal)> inEndNow);
    ~ReporterStopSignals();
    ReporterStopSignals(const ReporterStopSignals&) = delete;
    ReporterStopSignals& operator=(const ReporterStopSignals&) = delete;

    // The signal that came first; 0 while none came.
    int Signal() const { return mSignal.load(); }

    // While it lives, the application object exists and its event loop may run: a signal ends the
    // loop. Made on the main thread after the application object, gone before it.
    class LoopScope {
    public:
        explicit LoopScope(ReporterStopSignals& ioSignals);
        ~LoopScope();
        LoopScope(const LoopScope&) = delete;
        LoopScope& operator=(const LoopScope&) = delete;

    private:
        ReporterStopSignals& mSignals;
    };

    // The window's normal end takes less than this after a signal, on a display that answers.
    static constexpr int kStopSeconds = 3;

private:
    void Watch();
    void EndLoop();

    std::function<void(int)> mEndNow;
    int mPipe[2] = {-1, -1};
    std::atomic<int> mSignal{0};
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mLooping = false;  // under mMutex
    bool mEnding = false;   // under mMutex
    std::thread mWatch;
};

// "SIGTERM", "SIGINT", or the number.
QString StopSignalName(int inSignal);
