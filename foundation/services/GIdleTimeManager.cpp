#include "foundation/services/GIdleTimeManager.h"

namespace {

GIdleTimeManager* gIdleTimeManager = nullptr;

// Puts a flag back to its earlier value on every way out of a scope.
class FlagRestorer {
public:
    explicit FlagRestorer(bool& ioFlag) : mFlag(ioFlag), mSaved(ioFlag) {}
    ~FlagRestorer() { mFlag = mSaved; }
    FlagRestorer(const FlagRestorer&) = delete;
    FlagRestorer& operator=(const FlagRestorer&) = delete;

private:
    bool& mFlag;
    bool mSaved;
};

}  // namespace

void GIdleTimeManager::CreateInstance()
{
    delete gIdleTimeManager;
    gIdleTimeManager = new GIdleTimeManager;
}

void GIdleTimeManager::DeleteInstance()
{
    delete gIdleTimeManager;
    gIdleTimeManager = nullptr;
}

GIdleTimeManager* GIdleTimeManager::GetInstance()
{
    return gIdleTimeManager;
}

void GIdleTimeManager::AddHandler(GIdleHandler* inHandler)
{
    bool registered = false;
    for (GIdleHandler* handler : mHandlers)
        registered = registered || handler == inHandler;
    if (!registered)
        mHandlers.Append(inHandler);
    UpdateSubscription();
}

void GIdleTimeManager::RemoveHandler(GIdleHandler* inHandler)
{
    mHandlers.Remove(inHandler);
    UpdateSubscription();
}

bool GIdleTimeManager::RunNextHandler()
{
    Step();
    return HasHandlers();
}

GIdleHandler* GIdleTimeManager::NextHandler()
{
    return HasHandlers() ? Advance() : nullptr;
}

GIdleHandler* GIdleTimeManager::Advance()
{
    mPosition = mPosition + 1 < mHandlers.GetCount() ? mPosition + 1 : 0;
    return mHandlers[mPosition];
}

void GIdleTimeManager::Step()
{
    if (!HasHandlers())
        return;
    GIdleHandler* handler = Advance();
    if (handler && !handler->OnIdle())
        RemoveHandler(handler);
}

void GIdleTimeManager::Receive(int32 inMessageID, const GEmptyMessage&)
{
    if (inMessageID != GMessageID::kIdleTime || mStopwatch.GetElapsed() < kMinimumGap)
        return;
    FlagRestorer restorer(mInIdleTime);
    mInIdleTime = true;
    RunPass();
}

// The first step runs whatever the clock says; later ones only within the slice.
void GIdleTimeManager::RunPass()
{
    mStopwatch.Restart();
    if (HasHandlers())
        Step();
    while (HasHandlers() && mStopwatch.GetElapsed() < kSlice)
        Step();
    UpdateSubscription();
}

// Listens to idle time exactly while there are handlers; the stopwatch runs meanwhile.
void GIdleTimeManager::UpdateSubscription()
{
    const bool subscribed = IsSubscribed(GMessageID::kIdleTime);
    if (HasHandlers() && !subscribed) {
        Subscribe(GMessageID::kIdleTime);
        mStopwatch.Start();
    } else if (!HasHandlers() && subscribed) {
        mStopwatch.Stop();
        Unsubscribe(GMessageID::kIdleTime);
    }
}
