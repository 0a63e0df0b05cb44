#include "platform/ipworks/ftp/FtpIo.h"

#include "platform/ipworks/ftp/FtpResultCodes.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>

namespace IPWorksKit {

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

FtpIo::Outcome FtpIo::Wait(Pending& ioPending, const std::function<void()>& inCancel, int inLimitSeconds)
{
    int seconds = TimeoutSeconds();
    if (inLimitSeconds > 0)
        seconds = std::min(seconds, inLimitSeconds);
    bool timedOut = false;
    bool timerDone = false;
    boost::asio::steady_timer timer(mContext, std::chrono::seconds(seconds));
    timer.async_wait([&](const boost::system::error_code& inError) {
        timerDone = true;
        if (!inError && !ioPending.done) {
            timedOut = true;
            inCancel();
        }
    });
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
