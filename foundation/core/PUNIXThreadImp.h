#pragma once

#include <pthread.h>

// Starts detached POSIX threads and identifies the calling thread.
class PUNIXThreadImp {
public:
    using ThreadFunction = void (*)(void*);

    // Runs inFunction(inArgument) on a new detached thread and returns at once.
    static void StartThread(ThreadFunction inFunction, void* inArgument);
    static void* ThreadEntry(void* inStartRecord);
    static pthread_t GetCurrentThreadID();
};
