#pragma once

#include "foundation/core/GHashTable.h"
#include "foundation/core/GSignalBase.h"
#include "foundation/core/GTable.h"
#include "foundation/core/PUNIXMutexImp.h"

#include <condition_variable>
#include <mutex>

class GDelayedMessageBase;

// The process-wide state behind signals and delayed messages, guarded by one lock.
// It lives until the process ends, so that late static destructors may still use it.
struct GSignalRegistry {
    static GSignalRegistry& Get();

    PUNIXMutexImp mLock;
    // Owns its messages; null between the library's last end and its next start.
    GTable<GDelayedMessageBase*>* mQueue = new GTable<GDelayedMessageBase*>();
    // The signals that have listeners; not owned.
    GTable<GSignalBase*> mActiveSignals;
    // Message id to signal; owns the signals.
    GHashTable<int32, GSignal<GEmptyMessage>*> mSignals{5};

    // Dispatches deliver to signals and walk the active ones without mLock, so the
    // library's end waits until none is running before it deletes the signals. The
    // gate is taken before mLock, never while holding it.
    std::mutex mDispatchGate;
    std::condition_variable mDispatchEnded;
    int32 mDispatching = 0;
};
