/*
 * Sets up a fake xdg-open in a temporary folder: the constructor links the built recording program
 * as bin/xdg-open, a test puts SearchPath() in the program's PATH, and WaitForStart() polls the
 * records folder for the file a start leaves. EndAtOnceWith() swaps the link for a shell script
 * that records the same way and exits at once, and Release(), also run by the destructor, creates
 * the release file.
 */
#include "helper/tests/blackbox/FakeDesktopOpener.h"

#include "helper/tests/blackbox/HelperProcess.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace helpertest {

namespace fs = std::filesystem;

FakeDesktopOpener::FakeDesktopOpener()
{
    fs::create_directories(SearchFolder());
    fs::create_directories(RecordFolder());
    fs::create_symlink(HelperProcess::BuildProgram("helper_tests_RecordingOpener"),
                       SearchFolder() + "/xdg-open");
}

FakeDesktopOpener::~FakeDesktopOpener()
{
    Release();
}

std::string FakeDesktopOpener::SearchFolder() const
{
    return mFolder.File("bin");
}

std::string FakeDesktopOpener::SearchPath() const
{
    const char* path = std::getenv("PATH");
    // The fake folder comes first; with PATH unset the fallback is /usr/bin:/bin.
    return SearchFolder() + ":" + (path ? path : "/usr/bin:/bin");
}

std::string FakeDesktopOpener::RecordFolder() const
{
    return mFolder.File("records");
}

FakeDesktopOpener::Start FakeDesktopOpener::WaitForStart() const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        for (const auto& entry : fs::directory_iterator(RecordFolder())) {
            const std::string name = entry.path().filename().string();
            // Only finished records count: the script's .part file keeps another extension until
            // mv renames it.
            if (name.rfind("opener-", 0) != 0 || entry.path().extension() != ".txt")
                continue;
            Start start;
            // The pid is the digits after the seven-character prefix: for opener-1234.txt stol
            // reads 1234 and stops at the dot.
            start.pid = static_cast<pid_t>(std::stol(name.substr(7)));
            std::ifstream record(entry.path());
            for (std::string line; std::getline(record, line);) {
                // An "fd 1 /dev/null" line keeps what follows its second space, /dev/null.
                if (line.rfind("arg ", 0) == 0)
                    start.arguments.push_back(line.substr(4));
                else if (line.rfind("fd ", 0) == 0)
                    start.standardDescriptors.push_back(line.substr(line.find(' ', 3) + 1));
            }
            return start;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    // After 20 s without a record the result has pid 0.
    return {};
}

void FakeDesktopOpener::EndAtOnceWith(int exitCode)
{
    const std::string launcher = SearchFolder() + "/xdg-open";
    // The link is removed first so the stream below makes a new file instead of writing through
    // the link into the built program.
    fs::remove(launcher);
    // Its arguments recorded as the program records them, under another name first.
    const std::string record = std::string("\"$") + kRecordFolderVariable + "/opener-$$.txt\"";
    std::ofstream(launcher) << "#!/bin/sh\nprintf 'arg %s\\n' \"$0\" \"$@\" >" + record + ".part && mv "
                                   + record + ".part " + record + "\nexit " + std::to_string(exitCode) + "\n";
    // owner_all makes the script executable.
    fs::permissions(launcher, fs::perms::owner_all);
}

void FakeDesktopOpener::Release()
{
    std::ofstream(RecordFolder() + "/release");
}

}  // namespace helpertest
