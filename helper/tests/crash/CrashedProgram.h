#pragma once

#include "testing/TemporaryFolder.h"

#include <QStringList>

#include <string>
#include <vector>

namespace crashtest {

// The stand-in of Travok_Helper that arms the crash handler as the helper does and crashes as told
// (helper/tests/programs/CrashingProgram.cpp), installed in a folder of its own with the recording
// reporter beside it, and with a cache folder for the dumps: its own, or the one given.
class CrashedProgram {
public:
    explicit CrashedProgram(const std::string& cacheFolder = std::string());

    // Runs the program with a mode argument (and the mode's own arguments) and waits for it and for
    // any process it left behind (the reporter a crash started); returns the program's wait status.
    // Its standard error is kept. A sanitizer's runtime leaves the crash signals to the program, so
    // that a crash without a handler ends with its signal under any build.
    int Run(const std::string& mode, const std::vector<std::string>& modeArguments = {});
    std::string ErrorOutput() const;
    // The environment Run gives the program: the test's, with the cache folder for the dumps, and under
    // the sanitizers the crash signals left to the program.
    std::vector<std::string> Environment() const;
    // The dump path the reporter was started with, waiting for its record up to ten seconds;
    // empty when the reporter did not start.
    std::string WaitForReportedDump() const;
    // Whether a reporter has left its record (it has ended once Run returns).
    bool ReporterStarted() const;

    // The real VelmoraCrashReporter beside the program in place of the recording one, its networking
    // kit beside it.
    void UseRealReporter();

    std::string ProgramPath() const { return mApp.File("Travok_Helper"); }
    // Where the "beside-a-thread-that-does-not-stop" mode writes its process id.
    std::string ProgramPidPath() const { return mApp.File("program-pid.txt"); }
    // Where the "pool-overflow" mode lists its pool's workers, and every thread of the process.
    std::string PoolWorkersPath() const { return mApp.File("pool-workers.txt"); }
    std::string ProcessThreadsPath() const { return mApp.File("threads-before-overflow.txt"); }
    std::string DumpFolder() const { return mCacheFolder + "/VelmoraCrashReports"; }

private:
    travok::testing::TemporaryFolder mApp{"crash-app"};
    travok::testing::TemporaryFolder mCache{"crash-cache"};
    std::string mCacheFolder;
};

// The lines of the helper's log, where the crash reporter tells each run's outcome; and its removal.
QStringList HelperLogLines();
void RemoveHelperLog();

// The crash reporter's settings cleared; and "Always" with the upload account of the test FTP server
// on 127.0.0.1 and the port.
void ClearReporterSettings();
void StoreSendingAccount(unsigned short port);

}  // namespace crashtest
