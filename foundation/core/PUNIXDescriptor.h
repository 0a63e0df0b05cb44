#pragma once

#include <cstddef>

// An open file descriptor that closes when its owner goes, unless taken away.
class PUNIXDescriptor {
public:
    explicit PUNIXDescriptor(int inDescriptor) : mDescriptor(inDescriptor) {}
    ~PUNIXDescriptor();
    PUNIXDescriptor(const PUNIXDescriptor&) = delete;
    PUNIXDescriptor& operator=(const PUNIXDescriptor&) = delete;

    // -1 when the open failed.
    int Get() const { return mDescriptor; }
    // Hands the descriptor over; closing it is then the caller's part.
    int Take();

private:
    int mDescriptor;
};

// Writes every byte, going on after signals and short writes. False when the
// file takes no more, with errno telling why.
bool PUNIXWriteAll(int inDescriptor, const void* inData, size_t inLength);
