#pragma once

// Background work done a little at a time in the program's idle time.
class GIdleHandler {
public:
    virtual ~GIdleHandler() = default;
    // Does a short piece of work; false asks to be removed from the idle rotation.
    virtual bool OnIdle() = 0;
};
