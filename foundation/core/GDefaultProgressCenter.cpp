#include "foundation/core/GDefaultProgressCenter.h"

#include "foundation/core/GException.h"
#include "foundation/core/GProgressor.h"
#include "foundation/core/PUNIXThreadImp.h"

#include <algorithm>

GDefaultProgressCenter::GDefaultProgressCenter() : mStacks(5) {}

GDefaultProgressCenter::~GDefaultProgressCenter()
{
    for (RangeStack* stack : mSpareStacks)
        delete stack;
    for (int32 slot = 0; slot < mStacks.GetCapacity(); ++slot) {
        if (mStacks.IsOccupied(slot))
            delete mStacks.GetValue(slot);
    }
}

GDefaultProgressCenter::ThreadKey GDefaultProgressCenter::CurrentThreadKey()
{
    // The whole thread id: its low half alone may be shared by two threads.
    return ThreadKey(PUNIXThreadImp::GetCurrentThreadID());
}

GDefaultProgressCenter::RangeStack& GDefaultProgressCenter::StackOfThisThread()
{
    PUNIXMutexLocker locker(mLock);
    const ThreadKey key = CurrentThreadKey();
    if (RangeStack** found = mStacks.Lookup(key))
        return **found;
    RangeStack* stack;
    if (!mSpareStacks.IsEmpty()) {
        stack = mSpareStacks[mSpareStacks.GetCount() - 1];
        mSpareStacks.RemoveAt(mSpareStacks.GetCount() - 1);
    } else {
        stack = new RangeStack;
    }
    mStacks.Insert(key, stack);
    return *stack;
}

GDefaultProgressCenter::RangeStack* GDefaultProgressCenter::FindStackOfThisThread()
{
    PUNIXMutexLocker locker(mLock);
    RangeStack** found = mStacks.Lookup(CurrentThreadKey());
    return found != nullptr ? *found : nullptr;
}

void GDefaultProgressCenter::ReleaseStackOfThisThread()
{
    PUNIXMutexLocker locker(mLock);
    const ThreadKey key = CurrentThreadKey();
    RangeStack** found = mStacks.Lookup(key);
    if (found == nullptr)
        return;
    RangeStack* stack = *found;
    mStacks.Remove(key);
    if (mSpareStacks.GetCount() < kMaxSpareStacks)
        mSpareStacks.Append(stack);
    else
        delete stack;
}

void GDefaultProgressCenter::BeginRange(double inShare)
{
    CheckAbort();
    StackOfThisThread().Append(Range{inShare, 0.0});
}

void GDefaultProgressCenter::RequestAbort()
{
    mAbortRequested = true;
}

void GDefaultProgressCenter::CheckAbort()
{
    if (mAbortRequested.exchange(false))
        throw GAbortException();
}

void GDefaultProgressCenter::UpdateProgressor()
{
    RangeStack* stack = FindStackOfThisThread();
    if (stack == nullptr || stack->IsEmpty())
        return;  // no range was begun on this thread
    const double share = (*stack)[stack->GetCount() - 1].share;
    stack->RemoveAt(stack->GetCount() - 1);
    if (stack->IsEmpty()) {
        ReleaseStackOfThisThread();
    } else {
        Range& enclosing = (*stack)[stack->GetCount() - 1];
        enclosing.done = std::min(1.0, enclosing.done + share);
    }
    if (mProgressor == nullptr)
        return;
    // 64 bits: byte counts of large transfers exceed 32 bits.
    const auto value = int64(double(mProgressor->GetMaximum()) * GetFraction());
    if (mSetMode)
        mProgressor->SetValue(value);
    else
        mProgressor->RaiseValue(value);
}

double GDefaultProgressCenter::GetFraction()
{
    const RangeStack* stack = FindStackOfThisThread();
    if (stack == nullptr || stack->IsEmpty())
        return 1.0;
    double fraction = 0.0;
    for (int32 i = stack->GetCount() - 1; i >= 0; --i)
        fraction = (fraction + (*stack)[i].done) * (*stack)[i].share;
    return fraction;
}
