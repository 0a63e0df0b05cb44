#pragma once

// How long a program waits for a display that took its connection, and what it says meanwhile. A
// desktop at login, on a busy machine, may take many seconds to answer: it is waited for, and the
// user is told so, before it counts as none. A display that is not there at all (no socket, a
// refused connection) is judged at once.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

// A display that took the connection is given this long to answer.
inline constexpr int kDisplayAnswerSeconds = 30;
// Waiting longer than this is told (once).
inline constexpr int kDisplayWaitNoteSeconds = 3;

struct DisplayPatience {
    std::chrono::milliseconds answer = std::chrono::seconds(kDisplayAnswerSeconds);
    std::chrono::milliseconds noteAfter = std::chrono::seconds(kDisplayWaitNoteSeconds);
    // Gets "waiting ... up to <n> seconds ...", once a wait has lasted noteAfter; may be empty.
    std::function<void(const QString& text)> tellWaiting;
};

// One wait for a display: its end, and the note once it has lasted long enough.
class DisplayWait {
public:
    // inWhat names what is waited for ("the X11 display ":0" (DISPLAY)").
    DisplayWait(const DisplayPatience& inPatience, const QString& inWhat);

    // Waits until the socket is ready for inEvents (poll's POLLIN, POLLOUT) or the wait's end: false
    // then, or on an error of the socket.
    bool WaitForSocket(int inSocket, short inEvents);
    // Connects the non-blocking socket within the wait: false when nothing listens there (at once) or
    // the wait ended first.
    bool Connect(int inSocket, const void* inAddress, unsigned inAddressLength);
    // Reads exactly inLength bytes within the wait; false when the peer ends, fails or is too slow.
    bool Receive(int inSocket, void* outBytes, size_t inLength);
    // Sends all of inLength bytes within the wait.
    bool Send(int inSocket, const void* inBytes, size_t inLength);

private:
    using Clock = std::chrono::steady_clock;
    void TellWhenDue(Clock::time_point inNow);

    const DisplayPatience& mPatience;
    QString mWhat;
    Clock::time_point mNoteAt;
    Clock::time_point mEnd;
    bool mTold = false;
};

// Says once per program run, on standard error and as "<program>: <text>", that the program waits
// for its display: the probe's wait and the wait for Qt's start share it.
class DisplayWaitNote {
public:
    explicit DisplayWaitNote(const char* inProgram) : mProgram(inProgram) {}
    void operator()(const QString& inText);

private:
    const char* mProgram;
    std::atomic<bool> mTold{false};
};
