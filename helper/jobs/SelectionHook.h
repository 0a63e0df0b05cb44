#pragma once

#include <QByteArray>
#include <QStringList>

#include <map>
#include <mutex>

// Paths that replace the file dialog for automated runs: the environment variables
// "TRAVOK_HELPER_SELECTJOB1", "TRAVOK_HELPER_SELECTJOB2", ... each hold a list of paths separated by
// ";", percent-encoded as a whole. The environment is read once, at the first use; the hook is on
// when the first variable is set, and each selection then takes the next variable. A variable once
// taken is let go, so that thousands of them cost nothing after their turn.
class SelectionHook {
public:
    bool IsOn();
    // The paths of the next variable (empty parts skipped); empty when it is not set. Throws the
    // refusal of SubmittedFiles when a path is no UTF-8 text.
    QStringList NextPaths();

private:
    void SetUpLocked();
    QByteArray TakeNextValue();

    std::mutex mMutex;
    bool mSetUp = false;
    bool mOn = false;
    int mNext = 1;
    std::map<int, QByteArray> mValues;  // variable number -> its value, until it is taken
};
