#pragma once

#include "foundation/core/GReceiver.h"

// Compacts the allocator a little whenever the idle message is sent.
class GAllocatorIdler : public GReceiver<GEmptyMessage> {
public:
    GAllocatorIdler();
    ~GAllocatorIdler() override;

    void Receive(int32 inMessageID, const GEmptyMessage& inMessage) override;

    // Deletes the current process-wide idler, if any, and installs inIdler (null allowed).
    static void SetInstance(GAllocatorIdler* inIdler);
};
