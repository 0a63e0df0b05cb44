#pragma once

#include "foundation/core/GTypes.h"

#include <new>

// Root of the foundation's exceptions: a numeric message id naming a text of the
// string tables. Thrown by value, caught by reference to GException.
class GException {
public:
    static constexpr int32 kGeneralID = 2450;
    static constexpr int32 kOutOfMemoryID = 2451;
    static constexpr int32 kCanceledID = 2459;

    explicit GException(int32 inID = kGeneralID);
    GException(const GException& inOther) = default;
    GException& operator=(const GException& inOther) = default;
    virtual ~GException();

    // The message operations (GetMessage, GetFullMessage) belong here, ahead of
    // GetID, so that every kind keeps the same order of virtual operations.

    virtual int32 GetID() const;

private:
    int32 mID;
};

// The ordinary throw of the library: an id given by the thrower.
class GSimpleException : public GException {
public:
    explicit GSimpleException(int32 inID);
    ~GSimpleException() override;
};

// Out of memory (2451); also a std::bad_alloc so standard handlers catch it.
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
