#pragma once

// A message waiting in the process-wide delayed-message queue until DispatchQueue
// delivers and deletes it.
class GDelayedMessageBase {
public:
    GDelayedMessageBase() = default;
    GDelayedMessageBase(const GDelayedMessageBase&) = delete;
    GDelayedMessageBase& operator=(const GDelayedMessageBase&) = delete;
    virtual ~GDelayedMessageBase();
    virtual void Deliver() = 0;

    // Library start creates the queue; library end deletes it with its messages and
    // deletes every registered signal, after waiting for running dispatches (so it must
    // not be called from inside a delivery).
    static void InitializeQueue();
    static void TerminateQueue();
    // Takes ownership; without a queue the message is deleted undelivered.
    static void Post(GDelayedMessageBase* inMessage);
    // Delivers what was queued before the call, in order, then tells each listener
    // of a sent signal once. Messages posted meanwhile wait for the next dispatch.
    static void DispatchQueue();
};
