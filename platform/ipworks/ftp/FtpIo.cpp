#include "platform/ipworks/ftp/FtpIo.h"

#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>

namespace IPWorksKit {

namespace {

// How often a wait with a progress count looks at it.
constexpr std::chrono::milliseconds kProgressCheck{250};

}  // namespace

void FtpIo::BeginOperation()
{
    ++mGeneration;
}

void FtpIo::Interrupt()
{
    const uint64_t generation = mGeneration.load();
    mInterruptedGeneration = generation;
    // The cancel runs on the owner thread, inside its wait; a late one finds another generation.
    boost::asio::post(mContext, [this, generation] {
        if (generation == mGeneration.load() && mCancel != nullptr)
            (*mCancel)();
    });
}

bool FtpIo::IsInterrupted() const
{
    return mInterruptedGeneration.load() == mGeneration.load();
}

FtpIo::Outcome FtpIo::Wait(Pending& ioPending, const std::function<void()>& inCancel, int inLimitSeconds,
                           const Progress& inProgress, const InFlight& inInFlight)
{
    const Clock::time_point limit =
        inLimitSeconds > 0 ? Clock::now() + std::chrono::seconds(inLimitSeconds) : Clock::time_point::max();
    return WaitWithin(ioPending, inCancel, std::chrono::seconds(TimeoutSeconds()), limit, inProgress,
                      inInFlight);
}

FtpIo::Outcome FtpIo::WaitUntil(Pending& ioPending, const std::function<void()>& inCancel,
                                Clock::time_point inDeadline)
{
    return WaitWithin(ioPending, inCancel, inDeadline - Clock::now(), inDeadline, Progress());
}

FtpIo::Outcome FtpIo::WaitWithin(Pending& ioPending, const std::function<void()>& inCancel,
                                 Clock::duration inQuiet, Clock::time_point inLimit,
                                 const Progress& inProgress, const InFlight& inInFlight)
{
    // The quiet time, and what a slow line takes to carry the bytes in flight now.
    const auto quiet = [&] {
        if (!inInFlight)
            return inQuiet;
        const auto inFlight = static_cast<std::int64_t>(inInFlight());
        return inQuiet + std::chrono::milliseconds(inFlight * 1000 / kSlowLineBytesPerSecond);
    };
    Clock::duration quietNow = quiet();
    Clock::time_point lastMoved = Clock::now();
    uint64_t moved = inProgress ? inProgress() : 0;
    bool timedOut = false;
    bool timerDone = false;
    boost::asio::steady_timer timer(mContext);
    // Without a count the timer fires once, at the time-out; with one it looks at the count now and
    // then, and the time-out moves on with it.
    std::function<void(const boost::system::error_code&)> onTimer;
    const auto arm = [&] {
        Clock::time_point end = std::min(lastMoved + quietNow, inLimit);
        if (inProgress)
            end = std::min(end, Clock::now() + kProgressCheck);
        timer.expires_at(end);
        timer.async_wait([&](const boost::system::error_code& inError) { onTimer(inError); });
    };
    onTimer = [&](const boost::system::error_code& inError) {
        if (inError || ioPending.done) {
            timerDone = true;
            return;
        }
        const Clock::time_point now = Clock::now();
        if (inProgress) {
            const uint64_t count = inProgress();
            if (count != moved) {
                moved = count;
                lastMoved = now;
            }
        }
        quietNow = quiet();
        if (now < std::min(lastMoved + quietNow, inLimit)) {
            arm();
            return;
        }
        timerDone = true;
        timedOut = true;
        inCancel();
    };
    arm();
    const std::function<void()>* outer = mCancel;
    mCancel = &inCancel;
    mContext.restart();
    if (IsInterrupted())
        inCancel();
    while (!ioPending.done) {
        mContext.run_one();
        // A step of several parts (a write that a full send buffer takes in pieces) starts its next
        // part after a cancel that met none in flight: cancelled again, it waits for no peer.
        if (!ioPending.done && (timedOut || IsInterrupted()))
            inCancel();
    }
    timer.cancel();
    while (!timerDone)
        mContext.run_one();
    mCancel = outer;
    if (IsInterrupted())
        return Outcome::kInterrupted;
    return timedOut ? Outcome::kTimedOut : Outcome::kDone;
}

void FtpIo::Drain()
{
    mContext.restart();
    mContext.poll();
}

void ThrowOnFailure(FtpIo::Outcome inOutcome, const FtpIo::Pending& inPending, int inIoFailureCode,
                    const char* inWhat)
{
    if (inOutcome == FtpIo::Outcome::kInterrupted)
        throw FtpFailure(FtpCode::kInterrupted, "The operation was interrupted");
    if (inOutcome == FtpIo::Outcome::kTimedOut)
        throw FtpFailure(FtpCode::kTimedOut, std::string("Timed out ") + inWhat);
    if (inPending.error) {
        const int code = inIoFailureCode != 0 ? inIoFailureCode : FtpCodeOfError(inPending.error);
        throw FtpFailure(code, std::string("Failed ") + inWhat + ": " + inPending.error.message());
    }
}

}  // namespace IPWorksKit
