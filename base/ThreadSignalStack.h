#pragma once

// Gives the calling thread an alternate signal stack for as long as the object lives, so that a
// crash handler installed with SA_ONSTACK still runs when the thread's own stack is unusable (a
// stack overflow). Every thread the programs start makes one first thing and keeps it to its end.
// Header-only over the C library, so that every layer, the HTTP engine included, can use it.

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>

namespace travok {

class ThreadSignalStack {
public:
    // Enough for the crash handler, which keeps its large buffers elsewhere.
    static constexpr std::size_t kSize = 64 * 1024;

    ThreadSignalStack()
    {
        // A thread that has one already (a sanitizer's, the crash handler's) keeps it.
        stack_t current = {};
        if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
            return;
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* memory =
            mmap(nullptr, page + kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        // The lowest page stays inaccessible: a handler that runs out of room faults instead of
        // writing over other memory.
        stack_t ours = {};
        ours.ss_sp = static_cast<char*>(memory) + page;
        ours.ss_size = kSize;
        if (mprotect(memory, page, PROT_NONE) != 0 || sigaltstack(&ours, nullptr) != 0) {
            munmap(memory, page + kSize);
            return;
        }
        mMemory = memory;
        mLength = page + kSize;
    }

    ~ThreadSignalStack()
    {
        if (!mMemory)
            return;
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        if (sigaltstack(&off, nullptr) == 0)
            munmap(mMemory, mLength);
    }

    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    // False when the thread had a stack already or none could be made.
    bool Installed() const { return mMemory != nullptr; }

private:
    void* mMemory = nullptr;
    std::size_t mLength = 0;
};

}  // namespace travok
