#pragma once

#include "foundation/core/GNonCopyable.h"

// Base of a foundation thread object: Launch runs the derived class's Run on a new detached
// thread of the platform's kind (PUNIXThreadImp) and throws, as the platform does, when no
// thread can be started. The object must outlive the thread's Run.
template <class ThreadImp>
class GThreadBase : public GNonCopyable, public ThreadImp {
public:
    GThreadBase() = default;
    virtual ~GThreadBase() = default;

    // The thread's body.
    virtual void Run() = 0;

protected:
    virtual void Launch() { ThreadImp::StartThread(&GThreadBase::Enter, this); }

private:
    static void Enter(void* inThread) { static_cast<GThreadBase*>(inThread)->Run(); }
};
