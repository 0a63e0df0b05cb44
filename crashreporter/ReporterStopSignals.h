#pragma once

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The stop signals (kReporterStopSignals: SIGTERM, SIGINT, SIGHUP, SIGQUIT) end the run, whatever its
// display does; a SIGHUP ignored when the program started (under nohup) stays ignored. While the
// application's event loop runs (a LoopScope lives), a signal ends it as Cancel or the end of an
// upload does: the loop returns kExitStoppedBySignal plus the signal's number, and the window goes
// the normal way, taking the report file with it. Outside the loop, and when the run has not ended
// kStopSeconds after the signal (a display that stopped answering holds the loop), the run's end
// function ends it from a thread of its own. One at a time. Once it goes the signals stay blocked: the
// run has told its outcome and the process only ends, with that outcome's code (a signal's default
// action would end it with another, in the middle of its exit handlers).
class ReporterStopSignals {
public:
    // First thing in main: the stop signals wait (blocked on the calling thread, and on every thread
    // it starts meanwhile) until an object of this class takes them. The crash handler starts the
    // program with them blocked already, so that none ends it unheard while it loads.
    static void HoldBack();
    // A run that ends before an object of this class exists: the signals have their default actions.
    static void LetThrough();

    // inEndNow gets the signal; it ends the process, unless the run has told its outcome already.
    // Made on the main thread, which keeps them blocked, as do the threads it starts: a thread of its
    // own takes them, whatever the others are blocked in. A signal held back meanwhile comes now.
    explicit ReporterStopSignals(std::function<void(int signal)> inEndNow);
    ~ReporterStopSignals();
    ReporterStopSignals(const ReporterStopSignals&) = delete;
    ReporterStopSignals& operator=(const ReporterStopSignals&) = delete;

    // The signal that came first; 0 while none came.
    int Signal() const { return mSignal.load(); }

    // For the end function, once the run told its outcome itself: waits up to inTime for the program's
    // own end (this object going away); false when it did not come.
    bool WaitForTheEnd(std::chrono::milliseconds inTime);

    // On the main thread, right before the process becomes the next run: blocks the stop signals on it
    // and answers whether the hand-on may go ahead (no stop signal came). A signal that comes from then
    // on is kept for the next run, which ends with it at once; and should the next run not have
    // started kStopSeconds later, the end function ends the process.
    bool BeginHandOn();
    // The next run did not start: the signals come as before (one kept meanwhile comes now).
    void EndHandOn();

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
    // The next stop signal's number; 0 once the object goes.
    int NextSignal();
    // inHeld: a signal taken before the watch began, or 0.
    void Watch(int inHeld);
    void EndLoop();

    std::function<void(int)> mEndNow;
    int mSignals = -1;  // the signals' descriptor
    int mEndPipe[2] = {-1, -1};
    std::atomic<int> mSignal{0};
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mLooping = false;    // under mMutex
    bool mEnding = false;     // under mMutex
    bool mHandingOn = false;  // under mMutex
    pid_t mHandOnThread = 0;  // under mMutex
    std::thread mWatch;
};

// "SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT", or the number.
QString StopSignalName(int inSignal);
