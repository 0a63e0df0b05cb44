#pragma once

#include "foundation/core/GFastAllocatable.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GNonCopyable.h"
#include "foundation/core/GTypes.h"

class GPathName;
class GString;

// What a thread is working on, for the messages of exceptions built meanwhile.
class GExceptionContext : public GFastAllocatable, public GNonCopyable {
public:
    GExceptionContext() = default;
    virtual ~GExceptionContext() = default;

    // Built when an exception is constructed, from the objects as they are then.
    virtual GMessageText GetMessage() const = 0;
};

// Pushes a context on the calling thread's context stack for the guard's scope;
// every exception constructed on the thread meanwhile carries the innermost one.
// The objects given must outlive the guard.
class GExceptionContextGuard {
public:
    explicit GExceptionContextGuard(const GPathName& inPath);
    explicit GExceptionContextGuard(const GString& inText);
    explicit GExceptionContextGuard(int32 inMessageID);
    // The message's "%1" and "%2" are the two paths.
    GExceptionContextGuard(int32 inMessageID, const GPathName& inFirst, const GPathName& inSecond);
    ~GExceptionContextGuard();
    GExceptionContextGuard(const GExceptionContextGuard&) = delete;
    GExceptionContextGuard& operator=(const GExceptionContextGuard&) = delete;
};
