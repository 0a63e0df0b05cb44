#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace travok::testing {

// Sets (or with nullopt removes) a variable of the test process's environment for the life of the
// object, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* inName, const std::optional<std::string>& inValue) : mName(inName)
    {
        if (const char* old = std::getenv(inName))
            mOld = old;
        if (inValue)
            setenv(inName, inValue->c_str(), 1);
        else
            unsetenv(inName);
    }
    ~ScopedVariable()
    {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

}  // namespace travok::testing
