#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

// Runs a function in a child process. The child reports through a pipe when it is
// ready (after the function's first part) and waits for the parent's go before its
// second part, so tests can order the two processes without sleeping.
class ForkedHelper {
public:
    ForkedHelper(std::function<void()> inFirst, std::function<void()> inSecond)
    {
        if (pipe(mReady) != 0 || pipe(mGo) != 0)
            return;
        mPid = fork();
        if (mPid != 0)
            return;
        int status = 0;
        try {
            inFirst();
            Signal(mReady[1]);
            Await(mGo[0]);
            inSecond();
        } catch (...) {
            status = 1;
        }
        _exit(status);
    }
    ForkedHelper(const ForkedHelper&) = delete;
    ForkedHelper& operator=(const ForkedHelper&) = delete;
    ~ForkedHelper() { Finish(); }

    bool Started() const { return mPid > 0; }
    // True when the child finished its first part.
    bool AwaitReady() { return Await(mReady[0]); }
    void Go() { Signal(mGo[1]); }
    // Lets the child run to its end; true when it succeeded.
    bool Finish()
    {
        if (mPid <= 0)
            return false;
        Go();
        int status = 0;
        waitpid(mPid, &status, 0);
        mPid = -1;
        for (int descriptor : {mReady[0], mReady[1], mGo[0], mGo[1]})
            close(descriptor);
        mSucceeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return mSucceeded;
    }

private:
    static void Signal(int inDescriptor)
    {
        char byte = 1;
        (void)!write(inDescriptor, &byte, 1);
    }
    static bool Await(int inDescriptor)
    {
        char byte = 0;
        return read(inDescriptor, &byte, 1) == 1;
    }

    pid_t mPid = -1;
    int mReady[2] = {-1, -1};
    int mGo[2] = {-1, -1};
    bool mSucceeded = false;
};
