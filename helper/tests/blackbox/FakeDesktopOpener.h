#pragma once

#include "testing/TemporaryFolder.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace helpertest {

// A stand-in for the desktop's xdg-open, for a program whose PATH starts with SearchFolder(): it
// records how it was started and keeps running like an opened application until released.
class FakeDesktopOpener {
public:
    // The variable that tells the stand-in where to record (set it in the program's environment).
    static constexpr const char* kRecordFolderVariable = "RECORDING_OPENER_FOLDER";

    FakeDesktopOpener();
    // Releases every stand-in still running.
    ~FakeDesktopOpener();
    FakeDesktopOpener(const FakeDesktopOpener&) = delete;
    FakeDesktopOpener& operator=(const FakeDesktopOpener&) = delete;

    // The folder holding "xdg-open", and the PATH that puts it first.
    std::string SearchFolder() const;
    std::string SearchPath() const;
    std::string RecordFolder() const;

    // Before the start: the stand-in ends at once with this code, as a launcher that failed. It is a
    // shell script then, as xdg-open is: an instrumented stand-in can take longer to start than the
    // helper waits for a launcher to fail.
    void EndAtOnceWith(int exitCode);

    struct Start {
        pid_t pid = 0;                                 // 0: nothing was started
        std::vector<std::string> arguments;            // argv, the program's name first
        std::vector<std::string> standardDescriptors;  // what its descriptors 0, 1 and 2 led to
    };
    // The first start; waits for it up to a generous bound.
    Start WaitForStart() const;
    // Lets every stand-in end.
    void Release();

private:
    travok::testing::TemporaryFolder mFolder{"fake-xdg-open"};
};

}  // namespace helpertest
