#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <atomic>
#include <mutex>

// Paths that replace the file dialog for automated runs: the environment variables
// "TRAVOK_HELPER_SELECTJOB1", "TRAVOK_HELPER_SELECTJOB2", ... each hold a list of paths separated by
// ";", percent-encoded as a whole. The environment is read once, at the first use; the hook is on
// when the first variable is set, and each selection then reads the next variable.
class SelectionHook {
public:
    bool IsOn();
    // The paths of the next variable (empty parts skipped); empty when it is not set. Throws the
    // refusal of SubmittedFiles when a path is no UTF-8 text.
    QStringList NextPaths();

private:
    void SetUp();

    std::once_flag mOnce;
    QProcessEnvironment mEnvironment;
    std::atomic<int> mCounter{0};
};
