#pragma once

#include "testing/TemporaryFolder.h"

#include <spawn.h>
#include <sys/wait.h>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

// A locale with a decimal comma, built into a temporary folder (no system locale needed).
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : mFolder("decimal-comma")
    {
        std::ofstream(mFolder.File("comma.src")) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                                    "grouping 3;3\nEND LC_NUMERIC\n";
        const std::string source = mFolder.File("comma.src");
        const std::string target = mFolder.File("comma.UTF-8");
        const char* argv[] = {"localedef", "-c",           "-f",           "UTF-8",
                              "-i",        source.c_str(), target.c_str(), nullptr};
        pid_t pid;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return;
        int status = 0;
        waitpid(pid, &status, 0);
        setenv("LOCPATH", mFolder.Path().c_str(), 1);
        mActive = std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool IsActive() const { return mActive; }

private:
    travok::testing::TemporaryFolder mFolder;
    bool mActive = false;
};
