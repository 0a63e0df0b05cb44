#pragma once

#include "testing/TemporaryFolder.h"

#include <string>

namespace crashtest {

// The stand-in of Travok_Helper that arms the crash handler as the helper does and crashes as told
// (helper/tests/programs/CrashingProgram.cpp), installed in a folder of its own with the recording
// reporter beside it, and with a cache folder of its own for the dumps.
class CrashedProgram {
public:
    CrashedProgram();

    // Runs the program with one mode argument; returns its wait status. Its standard error is kept.
    int Run(const std::string& mode);
    std::string ErrorOutput() const;
    // The dump path the reporter was started with, waiting for its record up to ten seconds;
    // empty when the reporter did not start.
    std::string WaitForReportedDump() const;

    std::string ProgramPath() const { return mApp.File("Travok_Helper"); }
    std::string DumpFolder() const { return mCache.File("VelmoraCrashReports"); }

private:
    travok::testing::TemporaryFolder mApp{"crash-app"};
    travok::testing::TemporaryFolder mCache{"crash-cache"};
};

}  // namespace crashtest
