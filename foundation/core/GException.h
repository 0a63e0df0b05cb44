#pragma once

#include "foundation/core/GErrorIDs.h"
#include "foundation/core/GMessageText.h"
#include "foundation/core/GTypes.h"

#include <new>

// Root of the foundation's exceptions: a numeric message id naming a text of the
// string tables, and the context the throwing thread was working in (the innermost
// GExceptionContextGuard alive when the exception was built). Thrown by value,
// caught by reference to GException.
class GException {
public:
    explicit GException(int32 inID = GErrorID::kGeneral);
    // Copies the id; the context is that of the copying thread's current scope.
    GException(const GException& inOther);
    GException& operator=(const GException& inOther);
    virtual ~GException();

    // The text of the id, without arguments.
    virtual GMessageText GetMessage() const;
    // "context: message", or the message alone when there is no context.
    virtual GMessageText GetFullMessage() const;
    virtual int32 GetID() const;

    GString GetMessageString() const;
    GString GetFullMessageString() const;
    const GMessageText& GetContext() const { return mContext; }

    // Registers the library's English failure texts in the "enUS" table.
    static void RegisterStrings();

private:
    void CaptureContext();

    int32 mID;
    GMessageText mContext;
};

// The ordinary throw of the library: an id given by the thrower.
class GSimpleException : public GException {
public:
    explicit GSimpleException(int32 inID);
    ~GSimpleException() override;
};

// Out of memory (2451); also a std::bad_alloc so standard handlers catch it.
// Never carries a context: building one could need memory.
class GMemoryException : public GException, public std::bad_alloc {
public:
    GMemoryException();
    ~GMemoryException() override;
};

// A progress operation was cancelled (2459).
class GAbortException : public GException {
public:
    GAbortException();
    ~GAbortException() override;
};
