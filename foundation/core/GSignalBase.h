#pragma once

#include "foundation/core/GTable.h"
#include "foundation/core/GTypes.h"
#include "foundation/core/PUNIXMutexImp.h"

// The payload of the library's messages: it carries nothing, the id says everything.
struct GEmptyMessage {};

template <class M>
class GSignal;
template <class M>
class GReceiver;
template <class M>
class GDelayedMessage;

// The library's own message ids.
struct GMessageID {
    static constexpr int32 kIdle = 100;
    static constexpr int32 kIdleTime = 101;
    static constexpr int32 kLowMemory = 102;
    static constexpr int32 kUnitsChanged = 105;
};

// Told once per dispatch of the delayed-message queue that one of its signals was sent.
class GSignalListener {
public:
    virtual ~GSignalListener();
    virtual void OnSignalSent() = 0;
};

// The untyped part of a signal: its id, its lock, the sent flag and the listeners.
// Lock order everywhere: a signal's lock, then the registry lock; the registry lock
// is never held while a signal's lock is taken, and a receiver releases its own lock
// before it takes a signal's.
class GSignalBase {
public:
    explicit GSignalBase(int32 inMessageID);
    virtual ~GSignalBase();
    GSignalBase(const GSignalBase&) = delete;
    GSignalBase& operator=(const GSignalBase&) = delete;

    int32 GetMessageID() const { return mMessageID; }

    // The registry of signals by message id; the registry owns its signals.
    static GSignal<GEmptyMessage>* Find(int32 inMessageID);
    static void Register(GSignal<GEmptyMessage>* inSignal);

    // Sets the sent flag when the signal has listeners.
    void MarkSent();
    // The listener list does not own its listeners; one added twice is held twice.
    void AddListener(GSignalListener* inListener);
    void RemoveListener(GSignalListener* inListener);
    void RegisterActive();
    void UnregisterActive();

protected:
    PUNIXMutexImp mLock;

private:
    friend class GDelayedMessageBase;

    // When the flag is set: adds the listeners not yet in ioListeners and clears it.
    void TakeSentListeners(GTable<GSignalListener*>& ioListeners);

    int32 mMessageID;
    bool mSent;
    GTable<GSignalListener*> mListeners;
};
