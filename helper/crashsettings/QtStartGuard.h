#pragma once

// Qt ends its start with a fatal message, and then an abort, where its platform cannot start after
// all: a display that went away after the probe, a platform plug-in that cannot be loaded, a screen
// device that is none. While a guard lives, such a message goes to its function instead, which tells
// why; the program then ends with the code the function gives, at once: no abort, so nothing that
// the crash handler would take for a crash of the program. Qt also waits for its display's answers
// without a time limit: a start that takes longer than kQtStartSeconds ends the same way.

#include "helper/crashsettings/DisplayPatience.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Qt's start on a display that answers takes a fraction of a second; a desktop at login on a busy
// machine may take many: it is waited for as long as the display probe waits for an answer.
inline constexpr int kQtStartSeconds = kDisplayAnswerSeconds;

class QtStartGuard {
public:
    // inTell gets Qt's message (or why the start took too long) and gives the exit code. A start that
    // takes longer than kDisplayWaitNoteSeconds is told to inTellWaiting (when given) once.
    explicit QtStartGuard(std::function<int(const QString& message)> inTell,
                          std::function<void(const QString& text)> inTellWaiting = nullptr);
    // Other messages go on to the handler that was there before.
    ~QtStartGuard();
    QtStartGuard(const QtStartGuard&) = delete;
    QtStartGuard& operator=(const QtStartGuard&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mEnded;
    bool mStarted = false;  // under mMutex
    std::thread mWatch;
};
