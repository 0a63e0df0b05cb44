#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Sets TZ for the life of a scope and restores the previous zone after it.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* inZone)
    {
        if (const char* previous = getenv("TZ")) {
            mHadPrevious = true;
            mPrevious = previous;
        }
        setenv("TZ", inZone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (mHadPrevious)
            setenv("TZ", mPrevious.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool mHadPrevious = false;
    std::string mPrevious;
};
