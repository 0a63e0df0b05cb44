#pragma once

#include <cstdlib>
#include <string>

// Sets the four locale variables for the life of the object and puts the old values back.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
    {
        for (int i = 0; i < kCount; ++i) {
            const char* old = std::getenv(kNames[i]);
            mHad[i] = old != nullptr;
            mOld[i] = old ? old : "";
        }
        Set(0, language);
        Set(1, lcAll);
        Set(2, lcMessages);
        Set(3, lang);
    }
    ~LocaleEnvironment()
    {
        for (int i = 0; i < kCount; ++i)
            Set(i, mHad[i] ? mOld[i].c_str() : nullptr);
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
    static constexpr int kCount = 4;
    static constexpr const char* kNames[kCount] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

    static void Set(int index, const char* value)
    {
        if (value)
            setenv(kNames[index], value, 1);
        else
            unsetenv(kNames[index]);
    }

    bool mHad[kCount];
    std::string mOld[kCount];
};
